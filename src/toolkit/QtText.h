#pragma once
// The widget boundary: engine texts are Windows-1250 bytes, widgets hold QString.

#include <QString>
#include <string>
#include <string_view>

namespace toolkit {

QString ToQString(std::string_view cp1250);
std::string FromQString(const QString& text);

} // namespace toolkit
