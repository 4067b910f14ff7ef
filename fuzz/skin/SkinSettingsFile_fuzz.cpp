// Settings files from anywhere, loaded as the settings component loads "Skin\Config.xml": reading their
// values may only succeed or stop at a bad one with EConvertError (the conversion's own, or one naming
// the style element), and a style it accepts is one a form can draw.

#include "fuzz/FuzzInput.h"
#include "framework/Exceptions.h"
#include "skin/SkinSettingsFile.h"
#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kq;
    constexpr std::int32_t last_style = 1;
    TXmlDocument doc;
    TXmlStringStream in(std::string_view(reinterpret_cast<const char*>(data), size));
    doc.LoadFromStream(in);
    const auto values = read_skin_file_values(doc, u"Config.xml", last_style);
    if (!values) return 0;
    if (values->Style) fuzz::check((*values->Style & 0xFF) <= last_style);
    if (values->Error) {
        try {
            std::rethrow_exception(values->Error);
        } catch (const EConvertError& e) {
            const String& m = e.Message();
            fuzz::check(m.ends_with(u"' is not a valid integer value") ||
                        m.ends_with(u"' is not a valid style (element \"Style\" of \"Config.xml\")"));
        }
    }
    return 0;
}
