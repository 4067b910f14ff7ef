/*
 * Reads a skin file's form settings from Config/Custom/Form in its XML. Each element found fills
 * its value, and each element missing leaves its value empty. A missing path gives no result at
 * all. A conversion error is stored in Error instead of being thrown, and the values read before
 * it are kept.
 */
#include "skin/SkinSettingsFile.h"

#include "framework/Conversions.h"
#include "framework/Exceptions.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNodeTree.h"

namespace kq {

namespace {

// Empty when the element is absent; text that is present but not an integer makes
// GetValueAsInteger fail, and that failure goes to the caller.
std::optional<std::int32_t> read_integer(const TXmlNode& form, const char* name) {
    const TXmlNode* node = form.FindNode(name);
    if (!node)
        return std::nullopt;
    return node->GetValueAsInteger();
}

} // namespace

std::optional<skin_file_values> read_skin_file_values(const TXmlDocument& Xml, const String& File,
                                                      std::int32_t LastStyle) {
    const TXmlElement* root = Xml.Root();
    const TXmlNode* config = root ? root->FindNode("Config") : nullptr;
    const TXmlNode* custom = config ? config->FindNode("Custom") : nullptr;
    const TXmlNode* form = custom ? custom->FindNode("Form") : nullptr;
    // A missing level anywhere along the path gives nullopt, which is not the same as a result
    // whose values are all empty.
    if (!form)
        return std::nullopt;
    skin_file_values v;
    // A bad value ends the reading, not the loading: what was read before it is still applied.
    try {
        // Only colour and picture are styles; anything else would leave a form with no background to draw.
        const std::optional<std::int32_t> style = read_integer(*form, "Style");
        // Only the low byte is compared. With LastStyle 1, a Style of 0x102 fails (2 > 1), while
        // 0x101 passes and is stored whole.
        if (style && (*style & 0xFF) > LastStyle)
            throw EConvertError(u"'" + IntToStr(*style) + u"' is not a valid style (element \"Style\" of \"" + File +
                                u"\")");
        v.Style = style;
        v.DefaultSkinOrder = read_integer(*form, "DefaultSkinOrder");
        // FormBg is taken as text with no conversion, so it cannot set Error.
        if (const TXmlNode* node = form->FindNode("FormBg"))
            v.FormBg = node->ValueUnicode();
        v.GradientHeight = read_integer(*form, "GradientHeight");
        v.HitTestWidth = read_integer(*form, "HitTestWidth");
        v.TitleHeight = read_integer(*form, "TitleHeight");
        v.TitlerColor = read_integer(*form, "TitlerColor");
        v.Color = read_integer(*form, "Color");
        v.FramWidth = read_integer(*form, "FramWidth");
        v.Hue = read_integer(*form, "HSB_H");
        v.Saturation = read_integer(*form, "HSB_S");
        v.Brightness = read_integer(*form, "HSB_B");
    } catch (const EConvertError&) {
        // Only EConvertError is caught, so any other exception leaves the function; values after
        // the failing element stay empty.
        v.Error = std::current_exception();
    }
    return v;
}

} // namespace kq
