#pragma once
// The application's busy notice (TForm7) for the export window. It lives with the
// application, which owns the notice, so the export windows do not depend on it.
#include "app/BusyNotice.h"
#include "export/ExportWindow.h"

namespace exporting {

inline ExportBusyFactory appBusyNotice()
{
    class Notice : public ExportBusy {
    public:
        Notice(QWidget* caller, const QString& text) : m_notice(caller, text) {}
        void setText(const QString& text) override { m_notice.setText(text); }

    private:
        app::BusyNotice m_notice;
    };
    return [](QWidget* caller, const QString& text) -> std::unique_ptr<ExportBusy> {
        return std::make_unique<Notice>(caller, text);
    };
}

}  // namespace exporting
