/*
 * Supplies the table link's interface words in English, Spanish, Hindi and Brazilian Portuguese.
 * Each status banner is a four-entry row whose first entry is the coordinator's own English
 * constant: textsOf maps a status to its row, and statusText takes the entry at the language's
 * case position, or nothing for idle. The join card and mode sheet records carry English as their
 * defaults, so inLanguage returns a default record for English and otherwise one entry of a
 * three-entry translated table. Only the order of entries ties a string to its language, so a new
 * language needs an entry in every row and table and a case in inLanguage.
 */
#include "app/entry/TableLinkTexts.h"

#include <array>
#include <string_view>

namespace {

// English (the coordinator's own words), Spanish, Hindi and Brazilian Portuguese, in the order
// of VollaryLanguage's cases.
using Texts = std::array<std::string_view, 4>;

// Every row holds exactly four entries, and statusText indexes them by the language's case, so a
// missing or reordered translation would show the wrong language. English wording lives in the
// coordinator, not here.
constexpr Texts linkDisabled{
    VollarySharePlayCoordinator::activationDisabledBanner,
    "Abre una mesa o únete a una por el enlace de mesa, ¡o juega Pass & Play aquí!",
    "टेबल लिंक पर टेबल होस्ट करें या किसी से जुड़ें, या यहीं पास-एंड-प्ले खेलें!",
    "Abra uma mesa ou entre em uma pelo link da mesa, ou jogue Pass & Play aqui!",
};
// The `{}` stays in the string that statusText returns; nothing in this file fills it, so whoever
// shows the banner must format it.
constexpr Texts joining{
    VollarySharePlayCoordinator::joiningBanner,
    "Uniéndose a la mesa en {}…",
    "{} पर टेबल से जुड़ रहे हैं…",
    "Entrando na mesa em {}…",
};
constexpr Texts listenFailed{
    VollarySharePlayCoordinator::listenFailedBanner,
    "Esta mesa no pudo abrir su puerto para un compañero.",
    "यह टेबल साथी के लिए अपना पोर्ट नहीं खोल सकी।",
    "Esta mesa não conseguiu abrir sua porta para um parceiro.",
};
// The four join failure rows that follow separate the causes the coordinator reports: a failed
// pairing, a bad address, nobody listening, a refusal and a timeout.
constexpr Texts joinFailed{
    VollarySharePlayCoordinator::joinFailedBanner,
    "No se pudo emparejar con esa mesa: revisa su dirección, puerto y código de emparejamiento.",
    "उस टेबल से जोड़ी नहीं बन सकी: उसका पता, पोर्ट और पेयरिंग कोड जाँचें।",
    "Não foi possível parear com essa mesa: confira o endereço, a porta e o código de pareamento.",
};
constexpr Texts joinBadAddress{
    VollarySharePlayCoordinator::joinBadAddressBanner,
    "La dirección del anfitrión no es una dirección IP.",
    "होस्ट का पता कोई IP पता नहीं है।",
    "O endereço do anfitrião não é um endereço IP.",
};
constexpr Texts joinNobodyListening{
    VollarySharePlayCoordinator::joinNobodyListeningBanner,
    "Nadie escucha en esa dirección y puerto: ¿está abierta la otra mesa?",
    "उस पते और पोर्ट पर कोई नहीं सुन रहा: क्या दूसरी टेबल होस्ट कर रही है?",
    "Ninguém está escutando nesse endereço e porta: a outra mesa está aberta?",
};
constexpr Texts joinRefused{
    VollarySharePlayCoordinator::joinRefusedBanner,
    "Esa mesa rechazó el código de emparejamiento, o ya está emparejada con otra mesa.",
    "उस टेबल ने पेयरिंग कोड अस्वीकार कर दिया, या वह पहले से किसी दूसरी टेबल से जुड़ी है।",
    "Essa mesa recusou o código de pareamento ou já está pareada com outra mesa.",
};
constexpr Texts joinTimedOut{
    VollarySharePlayCoordinator::joinTimedOutBanner,
    "Se agotó el tiempo de espera de esa mesa: revisa su dirección y que esté abierta.",
    "उस टेबल की प्रतीक्षा का समय समाप्त हो गया: उसका पता जाँचें और देखें कि वह होस्ट कर रही है।",
    "O tempo de espera por essa mesa esgotou: confira o endereço e se ela está aberta.",
};
// Adjacent string literals join into one at compile time, so this two-line Hindi text is still one
// entry and the row keeps four.
constexpr Texts joinHungUp{
    VollarySharePlayCoordinator::joinHungUpBanner,
    "Esa mesa colgó antes de emparejar: puede estar ocupada, inténtalo de nuevo en un momento.",
    "जोड़ी बनने से पहले उस टेबल ने कनेक्शन काट दिया: वह व्यस्त हो सकती है, थोड़ी देर में फिर से "
    "कोशिश करें।",
    "Essa mesa desligou antes do pareamento: pode estar ocupada, tente de novo daqui a pouco.",
};
// Two-line Spanish and Portuguese texts here are also single entries, joined from adjacent
// literals.
constexpr Texts liveNewMatch{
    VollarySharePlayCoordinator::liveNewMatchBanner,
    "¡Enlace de mesa en vivo! Se unió un compañero, así que la partida en curso dejó paso a una "
    "nueva partida compartida.",
    "टेबल लिंक लाइव! एक साथी जुड़ गया, इसलिए चल रहा मैच एक नए साझा मैच के लिए बंद हो गया।",
    "Link da mesa ao vivo! Um parceiro entrou, então a partida em andamento deu lugar a uma nova "
    "partida compartilhada.",
};
constexpr Texts waitingForPartner{
    VollarySharePlayCoordinator::waitingBanner,
    "Esperando a que un compañero se una a esta mesa…",
    "इस टेबल से किसी साथी के जुड़ने की प्रतीक्षा है…",
    "Aguardando um parceiro entrar nesta mesa…",
};
constexpr Texts live{
    VollarySharePlayCoordinator::liveBanner,
    "¡Enlace de mesa en vivo!",
    "टेबल लिंक लाइव!",
    "Link da mesa ao vivo!",
};
constexpr Texts partnerLeft{
    VollarySharePlayCoordinator::partnerLeftBanner,
    "Tu compañero dejó la mesa.",
    "आपका साथी टेबल छोड़ गया।",
    "Seu parceiro saiu da mesa.",
};

// Kept apart from partnerLeft because this banner also says the shared match ended, not just that
// the partner went.
constexpr Texts partnerUnresponsive{
    VollarySharePlayCoordinator::partnerUnresponsiveBanner,
    "Tu compañero dejó de responder, así que la partida compartida terminó.",
    "आपके साथी ने जवाब देना बंद कर दिया, इसलिए साझा मैच समाप्त हो गया।",
    "Seu parceiro parou de responder, então a partida compartilhada terminou.",
};

// Returns the address of a namespace-scope constant, so the pointer stays valid for the life of
// the program and callers never free it.
const Texts* textsOf(TableLinkStatus status)
{
    switch (status) {
    case TableLinkStatus::idle:
        // Idle has no banner; statusText turns this null into an empty optional rather than an
        // empty string.
        return nullptr;
    case TableLinkStatus::linkDisabled:
        return &linkDisabled;
    case TableLinkStatus::joining:
        return &joining;
    case TableLinkStatus::listenFailed:
        return &listenFailed;
    case TableLinkStatus::joinFailed:
        return &joinFailed;
    case TableLinkStatus::joinBadAddress:
        return &joinBadAddress;
    case TableLinkStatus::joinNobodyListening:
        return &joinNobodyListening;
    case TableLinkStatus::joinRefused:
        return &joinRefused;
    case TableLinkStatus::joinTimedOut:
        return &joinTimedOut;
    case TableLinkStatus::joinHungUp:
        return &joinHungUp;
    case TableLinkStatus::waitingForPartner:
        return &waitingForPartner;
    case TableLinkStatus::live:
        return &live;
    case TableLinkStatus::liveNewMatch:
        return &liveNewMatch;
    case TableLinkStatus::partnerLeft:
        return &partnerLeft;
    case TableLinkStatus::partnerUnresponsive:
        return &partnerUnresponsive;
    }
    // Reached only when `status` holds a value outside the listed cases, such as one cast from an
    // integer; it then behaves like idle.
    return nullptr;
}

// Spanish, Hindi and Brazilian Portuguese; English is the card's own.
const std::array<TableJoinCardTexts, 3> translatedJoinCardTexts{{
    {
        .title = "Únete a una mesa compartida",
        .addressPlaceholder = "Dirección:puerto",
        .pairingCodePlaceholder = "Código",
        .joinButton = "Unirse",
        .joiningButton = "Uniéndose…",
        .joiningStatus = "Uniéndose a {}…",
        .missingPort =
            "Escribe la dirección y el puerto del anfitrión, como en 192.168.1.20:50123.",
        .unbracketedIPv6 = "Escribe una dirección IPv6 entre corchetes, como en [::1]:50123.",
        .notAnIPAddress = "La dirección no es una dirección IP.",
        .badPort = "El puerto es un número del 1 al 65535.",
        .unknownCodeCharacter =
            "El código de emparejamiento tiene un carácter que el anfitrión nunca muestra.",
        .wrongCodeLength = "El código de emparejamiento tiene {} caracteres.",
    },
    {
        .title = "किसी साझा टेबल से जुड़ें",
        .addressPlaceholder = "होस्ट का पता:पोर्ट",
        .pairingCodePlaceholder = "पेयरिंग कोड",
        .joinButton = "जुड़ें",
        .joiningButton = "जुड़ रहे हैं…",
        .joiningStatus = "{} से जुड़ रहे हैं…",
        .missingPort = "होस्ट का पता और पोर्ट लिखें, जैसे 192.168.1.20:50123।",
        .unbracketedIPv6 = "IPv6 पते को कोष्ठक में लिखें, जैसे [::1]:50123।",
        .notAnIPAddress = "यह पता कोई IP पता नहीं है।",
        .badPort = "पोर्ट 1 से 65535 तक की कोई संख्या होती है।",
        .unknownCodeCharacter = "पेयरिंग कोड में ऐसा अक्षर है जो होस्ट कभी नहीं दिखाता।",
        .wrongCodeLength = "पेयरिंग कोड {} अक्षरों का होता है।",
    },
    {
        .title = "Entre em uma mesa compartilhada",
        .addressPlaceholder = "Endereço:porta",
        .pairingCodePlaceholder = "Código",
        .joinButton = "Entrar",
        .joiningButton = "Entrando…",
        .joiningStatus = "Entrando em {}…",
        .missingPort = "Digite o endereço e a porta do anfitrião, como em 192.168.1.20:50123.",
        .unbracketedIPv6 = "Coloque um endereço IPv6 entre colchetes, como em [::1]:50123.",
        .notAnIPAddress = "O endereço não é um endereço IP.",
        .badPort = "A porta é um número de 1 a 65535.",
        .unknownCodeCharacter =
            "O código de pareamento tem um caractere que o anfitrião nunca mostra.",
        .wrongCodeLength = "O código de pareamento tem {} caracteres.",
    },
}};

// Spanish, Hindi and Brazilian Portuguese; English is the sheet's own.
const std::array<ModeSheetTexts, 3> translatedModeSheetTexts{{
    {
        .title = "Modos de mesa, enlace de mesa e idioma",
        .done = "Listo",
        .hostCardTitle = "Juega en dos mesas por el enlace de mesa",
        .hostCardFallback = "Sincroniza cada tirada 3D y cada movimiento en vivo por el enlace "
                            "de mesa",
        .hostingLine = "Puerto de la mesa {} · Código de emparejamiento {}",
        .live = "EN VIVO",
        .invite = "Invitar",
    },
    {
        .title = "टेबलटॉप मोड, टेबल लिंक और भाषा",
        .done = "हो गया",
        .hostCardTitle = "टेबल लिंक पर दो टेबलों पर खेलें",
        .hostCardFallback = "हर 3D पासा और हर चाल टेबल लिंक पर लाइव सिंक करें",
        .hostingLine = "टेबल पोर्ट {} · पेयरिंग कोड {}",
        .live = "लाइव",
        .invite = "आमंत्रित करें",
    },
    {
        .title = "Modos de mesa, link da mesa e idioma",
        .done = "OK",
        .hostCardTitle = "Jogue em duas mesas pelo link da mesa",
        .hostCardFallback = "Sincronize cada lance 3D e cada jogada ao vivo pelo link da mesa",
        .hostingLine = "Porta da mesa {} · Código de pareamento {}",
        .live = "AO VIVO",
        .invite = "Convidar",
    },
}};

// The translation of `language` in a table of Spanish, Hindi and Brazilian Portuguese, or the
// English of the record's own defaults.
template <class Texts>
Texts inLanguage(VollaryLanguage language, const std::array<Texts, 3>& translated)
{
    // The translated tables have three entries and no English one, so English is handled by the
    // record's defaults instead of an index.
    switch (language) {
    case VollaryLanguage::english:
        // A value-initialized record, whose member defaults are the English texts.
        return {};
    case VollaryLanguage::spanish:
        // Spanish, Hindi and Portuguese map to 0, 1 and 2, the order of the entries in both
        // translated tables above.
        return translated[0];
    case VollaryLanguage::hindi:
        return translated[1];
    case VollaryLanguage::portuguese:
        return translated[2];
    }
    // A language value outside the cases falls back to the English defaults, never to an
    // out-of-range entry.
    return {};
}

} // namespace

// The mode sheet's words for `language`; English gives the record's own defaults.
ModeSheetTexts TableLinkTexts::modeSheetTexts(VollaryLanguage language)
{
    return inLanguage(language, translatedModeSheetTexts);
}

// The join card's words for `language`; its `{}` placeholders in joiningStatus and wrongCodeLength
// are left for the card to fill.
TableJoinCardTexts TableLinkTexts::joinCardTexts(VollaryLanguage language)
{
    return inLanguage(language, translatedJoinCardTexts);
}

// Unlike the two record lookups, this indexes the four-entry row directly by the language's case
// rather than going through inLanguage.
std::optional<std::string> TableLinkTexts::statusText(TableLinkStatus status,
                                                      VollaryLanguage language)
{
    const Texts* texts = textsOf(status);
    if (texts == nullptr) {
        // No text at all tells the caller to show no banner.
        return std::nullopt;
    }
    // The language's case position picks the column, English being the first; a case position of 4
    // or more would read past the row, as nothing here checks it.
    return std::string((*texts)[static_cast<std::size_t>(VollaryLanguage::Case(language))]);
}
