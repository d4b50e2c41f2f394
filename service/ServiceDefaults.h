#pragma once
// Where chatvane-service listens by default and the fixed paths it serves. The viewer's default
// server list points at kDefaultBaseUrl; every path below is relative to a base address.
namespace service {

inline constexpr const char* kDefaultBind = "127.0.0.1";
inline constexpr int kDefaultPort = 18263;
inline constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:18263/";

inline constexpr const char* kHeaderPath = "ExportHtml/header_qq.php";  // ?vcode=V&style=S
inline constexpr int kPageStyleCount = 8;                               // styles 1 .. 8
inline constexpr const char* kFaceFolder = "ExportHtml/face/";          // 1.gif .. 105.gif
inline constexpr int kFaceCount = 105;
inline constexpr const char* kUpdatePath = "qq/update/index.php";            // ?<version code>
inline constexpr const char* kBannerPath = "qq/update/chatvane_banner.png";  // 245 x 45
inline constexpr const char* kHomePage = "qq.html";
inline constexpr const char* kHelpPage = "qq-FaQ.html";  // sections #1 .. #6

}  // namespace service
