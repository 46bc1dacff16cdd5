/*
 * Maps each table-link status to a fixed four-language array of banner texts and returns the entry
 * for the requested language. In each array the first entry is the coordinator's own banner
 * constant and the other three are literals. textsOf picks the array for a status, returning none
 * for idle, and statusText indexes it by the language's case number, copying the chosen view into
 * a std::string.
 */
#include "app/entry/BrimmochTableLinkTexts.h"

#include <array>
#include <string_view>

namespace {

// English (the coordinator's own words), Spanish, Hindi and Brazilian Portuguese, in the order
// of VollaryLanguage's cases.
using Texts = std::array<std::string_view, 4>;

constexpr Texts linkDisabled{
    VollarySharePlayCoordinator::activationDisabledBanner,
    "Abre una mesa o únete a una por el enlace de mesa, ¡o juega Pass & Play aquí!",
    "टेबल लिंक पर टेबल होस्ट करें या किसी से जुड़ें, या यहीं पास-एंड-प्ले खेलें!",
    "Abra uma mesa ou entre em uma pelo link da mesa, ou jogue Pass & Play aqui!",
};
constexpr Texts listenFailed{
    VollarySharePlayCoordinator::listenFailedBanner,
    "Esta mesa no pudo abrir su puerto para un compañero.",
    "यह टेबल साथी के लिए अपना पोर्ट नहीं खोल सकी।",
    "Esta mesa não conseguiu abrir sua porta para um parceiro.",
};
constexpr Texts joinFailed{
    VollarySharePlayCoordinator::joinFailedBanner,
    "No se pudo emparejar con esa mesa: revisa su dirección, puerto y código de emparejamiento.",
    "उस टेबल से जोड़ी नहीं बन सकी: उसका पता, पोर्ट और पेयरिंग कोड जाँचें।",
    "Não foi possível parear com essa mesa: confira o endereço, a porta e o código de pareamento.",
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

// Idle has no array, so the caller shows no status line. The return after the switch also covers a
// status value outside the listed cases.
const Texts* textsOf(VollaryTableLinkStatus status)
{
    switch (status) {
    case VollaryTableLinkStatus::idle:
        return nullptr;
    case VollaryTableLinkStatus::linkDisabled:
        return &linkDisabled;
    case VollaryTableLinkStatus::listenFailed:
        return &listenFailed;
    case VollaryTableLinkStatus::joinFailed:
        return &joinFailed;
    case VollaryTableLinkStatus::waitingForPartner:
        return &waitingForPartner;
    case VollaryTableLinkStatus::live:
        return &live;
    case VollaryTableLinkStatus::partnerLeft:
        return &partnerLeft;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> BrimmochTableLinkTexts::statusText(VollaryTableLinkStatus status,
                                                              VollaryLanguage language)
{
    const Texts* texts = textsOf(status);
    if (texts == nullptr) {
        return std::nullopt;
    }
    // The case's integer value is the index. For example, live with the second case gives index 1,
    // "¡Enlace de mesa en vivo!". The arrays hold four entries, so this relies on the language
    // having cases 0 to 3.
    return std::string((*texts)[static_cast<std::size_t>(VollaryLanguage::Case(language))]);
}
