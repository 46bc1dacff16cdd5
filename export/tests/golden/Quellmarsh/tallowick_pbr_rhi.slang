// TallowickTesk v1010.0 — Unified Slang PBR RHI Shader
// Compiles cleanly to:
//   - Vulkan 1.3 SPIR-V (Steam Deck / Linux / Windows): slangc -target spirv -profile glsl_460
//   - DirectX 12 DXIL   (Windows PC):                   slangc -target dxil  -profile sm_6_6
//   - Apple Metal 4 MSL (macOS / iOS / iPadOS):         slangc -target metal
struct FrameUniforms {
    float4x4 viewProj;
    float3 sunDir;
    float timeSec;
    float3 cameraPos;
    float gravityG;
};
ConstantBuffer<FrameUniforms> uFrame : register(b0);

struct VSIn {
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 color : COLOR0;
    float2 roughMet : TEXCOORD0;
};

struct PSIn {
    float4 clipPos : SV_Position;
    float3 worldPos : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 color : COLOR0;
    float2 roughMet : TEXCOORD2;
};

[shader("vertex")]
PSIn vsMain(VSIn IN) {
    PSIn OUT;
    OUT.clipPos = mul(uFrame.viewProj, float4(IN.pos, 1.0));
    OUT.worldPos = IN.pos;
    OUT.normal = normalize(IN.normal);
    OUT.color = IN.color;
    OUT.roughMet = IN.roughMet;
    return OUT;
}

[shader("fragment")]
float4 psMain(PSIn IN) : SV_Target {
    float3 N = normalize(IN.normal);
    float3 L = normalize(uFrame.sunDir);
    float3 V = normalize(uFrame.cameraPos - IN.worldPos);
    float3 H = normalize(L + V);
    float NdotL = saturate(dot(N, L));
    float NdotH = saturate(dot(N, H));
    float rough = clamp(IN.roughMet.x, 0.06, 0.98);
    float metal = saturate(IN.roughMet.y);
    float specPow = lerp(128.0, 6.0, rough);
    float spec = pow(NdotH, specPow) * lerp(0.18, 0.95, metal);
    float3 skyAmb = lerp(float3(0.08, 0.1, 0.14), float3(0.28, 0.36, 0.48), N.y * 0.5 + 0.5);
    float3 col = IN.color.rgb * (skyAmb + NdotL * float3(1.05, 0.98, 0.9)) + spec * float3(1.0, 0.96, 0.9);
    col = col / (col + 0.85);
    return float4(pow(saturate(col), 1.0 / 2.2), 1.0);
}