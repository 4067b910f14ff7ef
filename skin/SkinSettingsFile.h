#pragma once
// Reading the values of the skin settings file ("Skin\Config.xml"): portable, so that it is fuzzed natively.
#include "framework/Strings.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace kq {

class TXmlDocument;

// The values of one settings file, read in the order they are applied: Style, DefaultSkinOrder, FormBg,
// GradientHeight, HitTestWidth, TitleHeight, TitlerColor, Color, FramWidth, Hue, Saturation, Brightness.
struct skin_file_values {
    std::optional<std::int32_t> Style, DefaultSkinOrder, GradientHeight, HitTestWidth, TitleHeight, TitlerColor,
        Color, FramWidth, Hue, Saturation, Brightness;
    std::optional<String> FormBg;
    // The EConvertError of the first bad value; the values before it are read, those after it not.
    std::exception_ptr Error;
};

// The values under the root's "Config", "Custom", "Form" of a loaded document; nothing when that path is
// missing. A value that is no integer gives the conversion's own error; a style above LastStyle gives one
// naming the element and File.
std::optional<skin_file_values> read_skin_file_values(const TXmlDocument& Xml, const String& File,
                                                      std::int32_t LastStyle);

} // namespace kq
