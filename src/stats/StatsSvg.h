#pragma once
// The figures drawn as inline SVG for exported pages: no script, no outside file, every text
// from the records escaped, so a page shows them offline, in any browser and on paper.
#include "stats/Stats.h"

#include <QString>

namespace stats {

// A <section class="stats"> with the figures as text and the charts as <svg> elements:
// messages per month (per day when the messages span at most 92 days), per hour, the
// weekday × hour heat map, the kinds, and for the account its most active conversations.
// `title` is shown as the heading; it is escaped here.
QString statsSectionHtml(const Figures& figures, const QString& title);

// The style rules the section needs, for the page's <style>.
QString statsSectionCss();

// The account's figures (faces and words included) as a section with its own <style>, for
// the head of the whole-account index page; read on a connection of its own. Empty when the
// database cannot be read.
QString accountOverviewHtml(const store::AccountState& account, const store::DateRange& range);

// The same for one conversation (`scope` friend, group or discussion group `code`), titled
// `title`, for the head of its first exported page.
QString conversationOverviewHtml(const store::AccountState& account, Scope scope, const QString& code,
                                 const store::DateRange& range, const QString& title);

}  // namespace stats
