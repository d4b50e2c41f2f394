#pragma once
// This release's version code, sent to the web service and shown in the caption.
namespace core {
constexpr int kVersionCode = 20130608;
inline const char* const kMainCaption = "Chatvane 130608";
inline const char* const kAppTitle = "Chatvane";
}  // namespace core
