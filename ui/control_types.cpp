#include "ui/control_types.h"

#include "containers/record_types.h"
#include "ui/banner_window.h"
#include "ui/control_type_handlers.h"
#include "ui/rich_text_window.h"

namespace vel {
namespace {

// Group boxes and banners have no behaviour of their own: they are listed so
// that their records bind (a banner only while its class is registered).
constexpr ControlTypeHandlers kStandardTypes[] = {
    {rec::c002::kTag, PushButtonMessage, nullptr, nullptr},
    {rec::c003::kTag, CheckBoxMessage, CheckBoxUpdate, nullptr},
    {rec::c004::kTag, EditMessage, EditUpdate, nullptr},
    {rec::c005::kTag, ComboBoxMessage, ComboBoxUpdate, nullptr},
    {rec::c006::kTag, ListBoxMessage, ListBoxUpdate, nullptr},
    {rec::c008::kTag, OptionTreeMessage, nullptr, nullptr},
    {rec::c009::kTag, RadioButtonMessage, RadioButtonUpdate, nullptr},
    {rec::c010::kTag, nullptr, StaticTextUpdate, nullptr},
    {rec::c011::kTag, nullptr, nullptr, kBannerClass},
    {rec::c012::kTag, IconMessage, nullptr, nullptr},
    {rec::c013::kTag, nullptr, nullptr, nullptr},
    {rec::c014::kTag, ColourBandMessage, nullptr, nullptr},
    {rec::c015::kTag, HyperlinkMessage, nullptr, nullptr},
    {rec::c016::kTag, RichTextMessage, nullptr, kRichTextClass},
    {rec::c017::kTag, ProgressBarMessage, ProgressBarUpdate, nullptr},
};

}  // namespace

std::span<const ControlTypeHandlers> StandardControlTypes() { return kStandardTypes; }

void UseStandardControlTypes() { SetControlTypeHandlers(kStandardTypes); }

}  // namespace vel
