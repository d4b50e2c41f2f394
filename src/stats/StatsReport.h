#pragma once
// The figures as the command line prints them: readable text, or JSON in the form the README
// documents.
#include "stats/Stats.h"

#include <QJsonObject>
#include <QString>

namespace stats {

// The heading of the figures: "与 NAME 的聊天统计", "群 NAME 的聊天统计", "NAME 的聊天统计" (a
// discussion group, whose name says so) or "QQ NUMBER 的聊天统计"; `names` as countMessages takes them.
QString statsTitle(const StatsRequest& request, const QString& account, const QHash<QString, QString>& names);

// "friend", "group", "discussion" or "account".
QString scopeName(Scope scope);
QString conversationKindName(int kind);  // "friend", "group" or "discussion"

QJsonObject figuresJson(const Figures& figures, const StatsRequest& request);
QString figuresText(const Figures& figures, const StatsRequest& request, const QString& title);

// "2013-01-02（15 条）" and the like, shared by the window and the text form.
QString daySpanText(const DaySpan& span);  // "5 天（2013-01-01 至 2013-01-05）", "无" when none
QString busiestDayText(const Figures& figures);

}  // namespace stats
