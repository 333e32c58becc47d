/*
 * Rewrites an XMP packet for a turned picture by plain text search, not XML parsing. PlacesOf
 * finds the value span of each standalone use of a property name, in attribute or element form.
 * NumberIn accepts only short runs of decimal digits, and ChangeValues rewrites spans back to
 * front. TurnedXmp changes orientations from 1 to 8, sets the four size properties to the given
 * width and height, and exchanges the X and Y resolution texts on an odd turn count.
 */
#include "xmp_turn.h"

#include <cctype>
#include <optional>
#include <vector>

#include "orientation.h"

namespace qx::img {

namespace {

// Where a simple property's value lies in the packet: name="value",
// name='value' or <name>value</name>.
struct ValuePlace {
    // Index of the value's first character.
    size_t begin = 0;
    // One past the value: the closing quote, or the '<' after element text.
    size_t end = 0;
};

std::vector<ValuePlace> PlacesOf(const std::string& packet, std::string_view name) {
    std::vector<ValuePlace> places;
    // Searching again from at + 1 finds every occurrence, including ones inside values.
    for (size_t at = packet.find(name); at != std::string::npos; at = packet.find(name, at + 1)) {
        // The name must stand alone: not the tail of a longer name.
        if (at > 0) {
            const char before = packet[at - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == ':' ||
                before == '_') {
                continue;
            }
        }
        const size_t after = at + name.size();
        // At least two characters must follow the name, for '=' and a quote or for '>' and text.
        if (after + 1 >= packet.size()) continue;
        if (packet[after] == '=' && (packet[after + 1] == '"' || packet[after + 1] == '\'')) {
            // The closing quote must match the opening one, so a double-quoted value may hold a
            // single quote. For tiff:Orientation="2", the value begins at after + 2.
            const size_t end = packet.find(packet[after + 1], after + 2);
            if (end != std::string::npos) places.push_back({after + 2, end});
        } else if (packet[after] == '>' && at > 0 && packet[at - 1] == '<') {
            const size_t end = packet.find('<', after + 1);
            if (end != std::string::npos) places.push_back({after + 1, end});
        }
    }
    return places;
}

std::optional<uint32_t> NumberIn(std::string_view text) {
    // At most nine digits, so value * 10 + digit stays below 999,999,999 and cannot overflow 32
    // bits. Empty text is no number, so an empty attribute is left alone.
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Replaces, from the last place to the first so that earlier places stay put.
template <typename Change>
void ChangeValues(std::string& packet, std::string_view name, Change&& change) {
    // Places are found once, before any change. A change that returns nothing leaves its place as
    // it was.
    const std::vector<ValuePlace> places = PlacesOf(packet, name);
    for (auto p = places.rbegin(); p != places.rend(); ++p) {
        const std::optional<std::string> value =
            change(std::string_view(packet).substr(p->begin, p->end - p->begin));
        if (value) packet.replace(p->begin, p->end - p->begin, *value);
    }
}

}  // namespace

std::string TurnedXmp(std::string_view packet, int turns, uint32_t width, uint32_t height) {
    std::string xmp(packet);
    ChangeValues(xmp, "tiff:Orientation",
                 [turns](std::string_view v) -> std::optional<std::string> {
                     const auto value = NumberIn(v);
                     // Only the valid orientations 1 to 8 are turned; "up" or 9 stays as written.
                     if (!value || *value < 1 || *value > 8) return std::nullopt;
                     return std::to_string(TurnedOrientation(static_cast<uint16_t>(*value), turns));
                 });
    // Builds a change that replaces any numeric value with the given number, ignoring the old one,
    // so 4000 becomes 30. Text that is not a number stays.
    const auto size = [](uint32_t value) {
        return [value](std::string_view v) -> std::optional<std::string> {
            if (!NumberIn(v)) return std::nullopt;
            return std::to_string(value);
        };
    };
    // The width and height are written as the caller gives them, with no exchange here.
    ChangeValues(xmp, "exif:PixelXDimension", size(width));
    ChangeValues(xmp, "exif:PixelYDimension", size(height));
    ChangeValues(xmp, "tiff:ImageWidth", size(width));
    ChangeValues(xmp, "tiff:ImageLength", size(height));
    // Resolutions are swapped as raw text, so "300/1" moves even though NumberIn would reject it.
    if (turns & 1) {
        // Exchanged only when each is stated once, as a simple value.
        const auto x = PlacesOf(xmp, "tiff:XResolution");
        const auto y = PlacesOf(xmp, "tiff:YResolution");
        if (x.size() == 1 && y.size() == 1) {
            // Both values are copied out before either replacement alters the offsets.
            const std::string xValue = xmp.substr(x[0].begin, x[0].end - x[0].begin);
            const std::string yValue = xmp.substr(y[0].begin, y[0].end - y[0].begin);
            // The later one first, so that the earlier place stays put.
            if (x[0].begin > y[0].begin) {
                xmp.replace(x[0].begin, x[0].end - x[0].begin, yValue);
                xmp.replace(y[0].begin, y[0].end - y[0].begin, xValue);
            } else {
                xmp.replace(y[0].begin, y[0].end - y[0].begin, xValue);
                xmp.replace(x[0].begin, x[0].end - x[0].begin, yValue);
            }
        }
    }
    return xmp;
}

}  // namespace qx::img
