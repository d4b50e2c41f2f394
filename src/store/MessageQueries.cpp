#include "store/MessageQueries.h"

#include "store/FriendTables.h"

namespace store {
namespace {

bool perFriend(const AccountState& account) { return account.friendLayout == FriendLayout::PerFriendTables; }

// The kind label of `typeColumn`; the per-friend layout adds the kinds later versions write.
QString kindLabel(const QString& typeColumn, bool laterKinds)
{
    return QStringLiteral("(case %1 when 47 then 'Emoji' when 12 then '视频' when 1 then '图片' when 0 then '文字' "
                          "when 35 then '邮件' when 3 then '语音' %2end)")
        .arg(typeColumn, laterKinds ? QStringLiteral("when 4 then '文件' when 181 then '短视频' when 337 then '位置' "
                                                     "when 141 then '卡片' when 147 then '通话' "
                                                     "when 133 then '动图' ")
                                    : QString());
}

// The shown text of the later kinds: a file's name (the content up to its first "|"), a short
// video's file name, the readable summary of structured XML and JSON messages (cv_summary:
// a card's brief or title and summary, a location's address), also for a text whose content
// is a <msg> card as service conversations write them; any other form as stored.
QString laterKindsText(const QString& contentColumn)
{
    return QStringLiteral(
               "when 4 then (case when instr(%1,'|')>1 then substr(%1,1,instr(%1,'|')-1) else %1 end) "
               "when 181 then '[短视频] '||ifnull(%1,'') "
               "when 337 then cv_summary(%1) when 141 then cv_summary(%1) when 311 then cv_summary(%1) "
               "when 0 then (case when substr(ltrim(%1),1,4)='<msg' or substr(ltrim(%1),1,5)='<?xml' "
               "then cv_summary(%1) else %1 end) ")
        .arg(contentColumn);
}

// content, or for a picture or voice clip whose content holds no reference, the one in
// picUrl (a JSON array): a picture's "<img>md5</img>" (or its "<img>…</img>" name); a voice
// clip's file name, written as content would give it ("<name>+", the .amr left to the voice
// lookup); a short video's file, videoMD5 followed by ".mp4".
QString contentWithPicUrl(const QString& picUrl, const QString& type = QStringLiteral("type"),
                          const QString& content = QStringLiteral("content"))
{
    return QStringLiteral(
               "(case when %2=1 and instr(ifnull(%3,''),'<img>')=0 and json_valid(%1) "
               "and json_type(%1,'$[0].md5')='text' then '<img>'||json_extract(%1,'$[0].md5')||'</img>' "
               "when %2=1 and instr(ifnull(%3,''),'<img>')=0 and json_valid(%1) "
               "and json_type(%1,'$[0].name')='text' then json_extract(%1,'$[0].name') "
               "when %2=3 and instr(ifnull(%3,''),'+')=0 and json_valid(%1) "
               "and json_type(%1,'$[0].fileName')='text' then (case when lower(substr(json_extract(%1,'$[0].fileName'),-4))"
               "='.amr' then substr(json_extract(%1,'$[0].fileName'),1,length(json_extract(%1,'$[0].fileName'))-4) "
               "else json_extract(%1,'$[0].fileName') end)||'+' "
               "when %2=181 and json_valid(%1) and json_type(%1,'$[0].videoMD5')='text' "
               "then json_extract(%1,'$[0].videoMD5')||'.mp4' "
               "else %3 end)")
        .arg(picUrl, type, content);
}

// A table name of ours, quoted as an identifier.
QString quotedTable(const QString& table)
{
    QString q = table;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

QString friendMessageSource(const AccountState& account, const QString& qqLiteral, bool located)
{
    if (!perFriend(account))
        return QStringLiteral("tb_message");
    const auto table = account.friendTables.constFind(qqLiteral);
    if (table == account.friendTables.constEnd()) {
        if (account.messageTable)
            return QStringLiteral("tb_message");
        return QStringLiteral("(select null as uin,null as time,null as type,null as flag,null as content,"
                              "null as msgId,null as picUrl%1 where 0) as tb_message")
            .arg(located ? QStringLiteral(",null as loc0") : QString());
    }
    const QString own = quotedTable(*table);
    // Locators: the friend's own rows by their rowid, the rows of tb_message below zero.
    QString source = QStringLiteral("(select %1 as uin,time,type,flag,%2 as content,msgId,picUrl%4 from %3")
                         .arg(qqLiteral, contentWithPicUrl(QStringLiteral("picUrl")), own,
                              located ? QStringLiteral(",rowid as loc0") : QString());
    if (account.messageTable) {
        const QString picUrl = account.messageTablePicUrl ? QStringLiteral("m.picUrl") : QStringLiteral("null");
        source += QStringLiteral(" union all select m.uin,m.time,m.type,m.flag,%1 as content,m.msgId,%2 as picUrl%5 "
                                 "from tb_message m where m.uin=%3 and not exists (select 1 from %4 c "
                                 "where c.msgId is m.msgId and c.time is m.time)")
                      .arg(contentWithPicUrl(picUrl), picUrl, qqLiteral, own,
                           located ? QStringLiteral(",-1-m.rowid as loc0") : QString());
    }
    return source + QStringLiteral(") as tb_message");
}

QString friendMessageHead(const AccountState& account, const QString& qqLiteral, bool located)
{
    const bool later = perFriend(account);
    const QString source = friendMessageSource(account, qqLiteral, located);
    // A subquery brings its own locator; the plain table's is its rowid.
    const QString locator =
        located && source == QLatin1String("tb_message") ? QStringLiteral("tb_message.rowid as loc0,") : QString();
    return QStringLiteral("select (case type when 1 then '@双击打开图片' when 3 then '@双击打开语音留言' when 12 then "
                          "'@视频通话'||content %1else content end) as mes0,%2 as type0,(case flag when 0 then '我' "
                          "when 1 then '对方' end) as flag0,strftime('%Y-%m-%d %H:%M',"
                          "datetime(time,'unixepoch','localtime')) as time0,%4* from %3 where ")
        .arg(later ? laterKindsText(QStringLiteral("content")) : QString(),
             kindLabel(QStringLiteral("type"), later), source, locator);
}

QString friendMessageSql(const AccountState& account, const QString& qqLiteral, bool located)
{
    return friendMessageHead(account, qqLiteral, located) + QStringLiteral("uin=") + qqLiteral
           + QStringLiteral(" order by time ");
}

namespace {

QString kindsCondition(MessageKinds kinds)
{
    switch (kinds) {
    case MessageKinds::TextOnly:
        return QStringLiteral(" type=0 ");
    }
    return QString();
}

QString orderClause(MessageOrder order)
{
    return order == MessageOrder::NewestFirst ? QStringLiteral(" order by time desc")
                                              : QStringLiteral(" order by time asc");
}

}  // namespace

QString keywordSearchSql(const AccountState& account, MessageKinds strs, MessageOrder ords, const QString& qqLiteral,
                         bool located)
{
    // '%' || ? || '%' is the pattern the typed text would make inside the quotes; as a bound
    // value no quote in it can change the statement.
    return friendMessageHead(account, qqLiteral, located) + QStringLiteral("content like '%' || ? || '%' and uin=") + qqLiteral
           + QStringLiteral(" and ") + kindsCondition(strs) + orderClause(ords);
}

QString wholeConversationSql(const AccountState& account, MessageOrder ords, const QString& qqLiteral, bool located)
{
    return friendMessageHead(account, qqLiteral, located) + QStringLiteral("uin=") + qqLiteral + orderClause(ords);
}

QString pictureListSql(const AccountState& account, const QString& qqLiteral)
{
    return QStringLiteral("select datetime(time,'unixepoch','localtime') as time0,* from ")
           + friendMessageSource(account, qqLiteral) + QStringLiteral(" where uin=") + qqLiteral
           + (perFriend(account) ? QStringLiteral(" and type in (1,181,4)  order by time")
                                 : QStringLiteral(" and type=1  order by time"));
}

QString groupListSql(int generation, const QString& troopTable)
{
    if (generation == 2)
        return QStringLiteral("select groupcode,groupname as GroupName0 from ") + troopTable;
    // The grouping names the message table's column: this SQLite rejects the bare
    // GroupCode as ambiguous, and tb_TroopMsg.GroupCode is the column it stands for.
    return QStringLiteral("select ifnull(GroupName,tb_TroopMsg.GroupCode) as GroupName0,strftime('%Y-%m-%d %H:%M',"
                          "datetime(MsgTime,'unixepoch','localtime')) as ltime0,tb_TroopMsg.GroupCode as GroupCode0,* "
                          "from tb_TroopMsg left join %1 on tb_TroopMsg.GroupCode=%1.GroupCode  "
                          "group by tb_TroopMsg.GroupCode order by MsgTime desc")
        .arg(troopTable);
}

namespace {

// The message view of a group or a discussion group over `fromItem`, a table or subquery
// named g with the group message columns (MsgTime, sMsgType, strMsg, senduin, nickName, …).
// `memberName`, when given, names a sender whose row has no nickName; this column comes
// before the table's own, so a lookup by name finds it first.
QString groupStyleSql(const QString& fromItem, const QString& where, bool laterKinds, const QString& memberName,
                      const QString& locator = QString())
{
    const QString nick =
        memberName.isEmpty()
            ? QString()
            : QStringLiteral("coalesce(nullif(trim(g.nickName),''),%1,g.nickName) as nickName,").arg(memberName);
    return QStringLiteral("select (case sMsgType when 1 then '@双击打开图片' when 3 then '@双击打开语音留言' when 12 then "
                          "'@视频通话'||strMsg %1else strMsg end) as mes0,%2 as type0,strftime('%Y-%m-%d %H:%M',"
                          "datetime(MsgTime,'unixepoch','localtime')) as time0,%3%6* from %4%5 order by MsgTime")
        .arg(laterKinds ? laterKindsText(QStringLiteral("strMsg")) : QString(),
             kindLabel(QStringLiteral("sMsgType"), laterKinds), nick, fromItem, where,
             locator.isEmpty() ? QString() : locator + QStringLiteral(" as loc0,"));
}

}  // namespace

QString groupMessageSql(int generation, const QString& groupCodeLiteral, const GroupMessageSources& sources,
                        bool located)
{
    if (generation != 2)
        return groupStyleSql(QStringLiteral("tb_TroopMsg"), QStringLiteral(" where GroupCode=") + groupCodeLiteral,
                             sources.laterKinds, QString(), located ? QStringLiteral("tb_TroopMsg.rowid") : QString());
    // A sender the row does not name: the member's Nick, then the group settings' nick and remark.
    QStringList names;
    if (sources.memberNames)
        names << QStringLiteral("(select m.Nick from tb_TroopMem m where m.GroupCode=%1 and m.MemUin=g.senduin "
                                "and nullif(trim(m.Nick),'') is not null limit 1)")
                     .arg(groupCodeLiteral);
    if (sources.configNames)
        names << QStringLiteral("(select coalesce(nullif(trim(r.strNick),''),nullif(trim(r.strRemark),'')) from "
                                "groupcfg.tb_troopRemarkNew r where r.groupCode=%1 and r.MemberUin=g.senduin and "
                                "coalesce(nullif(trim(r.strNick),''),nullif(trim(r.strRemark),'')) is not null limit 1)")
                     .arg(groupCodeLiteral);
    const QString table = QStringLiteral("tb_TroopMsg_") + groupCodeLiteral;
    // Read through picUrl, the rows come from a subquery, which carries the locator itself.
    const QString rows =
        sources.picUrl
            ? QStringLiteral("(select senduin,MsgTime,sMsgType,%1 as strMsg,nickName,msgId,picUrl%3 from %2) as g")
                  .arg(contentWithPicUrl(QStringLiteral("picUrl"), QStringLiteral("sMsgType"), QStringLiteral("strMsg")),
                       table, located ? QStringLiteral(",rowid as loc0") : QString())
            : table + QStringLiteral(" as g");
    return groupStyleSql(rows, QString(), sources.laterKinds,
                         names.size() < 2 ? names.value(0)
                                          : QStringLiteral("coalesce(%1)").arg(names.join(QLatin1Char(','))),
                         located && !sources.picUrl ? QStringLiteral("g.rowid") : QString());
}

QString groupConversationSql(const AccountState& account, int generation, const QString& groupCodeLiteral,
                             bool located)
{
    GroupMessageSources sources;
    sources.laterKinds = perFriend(account);
    sources.memberNames = account.troopMemberTable;
    sources.configNames = account.groupConfigNames;
    sources.picUrl = account.groupTables.value(groupCodeLiteral, false);
    return groupMessageSql(generation, groupCodeLiteral, sources, located);
}

QString discussionMessageSql(const AccountState& account, const QString& codeLiteral, bool located)
{
    const auto table = account.discussionTables.constFind(codeLiteral);
    const QString rows =
        table == account.discussionTables.constEnd()
            ? QStringLiteral("(select null as senduin,null as MsgTime,null as sMsgType,null as strMsg,null as nickName,"
                             "null as msgId,null as picUrl%1 where 0) as g")
                  .arg(located ? QStringLiteral(",null as loc0") : QString())
            : QStringLiteral("(select SendUin as senduin,MsgTime,MsgType as sMsgType,%1 as strMsg,NickName as nickName,"
                             "msgId,picUrl%3 from %2) as g")
                  .arg(contentWithPicUrl(QStringLiteral("picUrl"), QStringLiteral("MsgType"), QStringLiteral("Msg")),
                       quotedTable(*table), located ? QStringLiteral(",rowid as loc0") : QString());
    const QString member =
        account.discussionMembers
            ? QStringLiteral("(select m.interemark from tb_discussGrp_member m where m.dis_uin=%1 and m.uin=g.senduin "
                             "and nullif(trim(m.interemark),'') is not null limit 1)")
                  .arg(codeLiteral)
            : QString();
    return groupStyleSql(rows, QString(), true, member);
}

QString discussionLabel(const QString& name) { return QStringLiteral("[讨论组] ") + name; }

QString groupListSql(const AccountState& account, int generation)
{
    const QString groups = groupListSql(generation, account.troopTable);
    if (generation != 2 || account.discussionTables.isEmpty())
        return groups;
    // The discussion groups with messages follow the groups, each named from tb_discussGrp_list.
    QStringList arms{QStringLiteral("select groupcode,GroupName0,0 as discuss0 from (%1)").arg(groups)};
    for (auto it = account.discussionTables.constBegin(); it != account.discussionTables.constEnd(); ++it) {
        const QString name =
            account.discussionList
                ? QStringLiteral("ifnull((select nullif(trim(name),'') from tb_discussGrp_list where uin=%1 limit 1),'%1')")
                      .arg(it.key())
                : QStringLiteral("'%1'").arg(it.key());
        arms << QStringLiteral("select %1 as groupcode,'%2'||%3 as GroupName0,1 as discuss0")
                    .arg(it.key(), discussionLabel(QString()), name);
    }
    return unionAllOf(arms);
}

QString friendListSql(const AccountState& account)
{
    if (!perFriend(account))
        // The last chat is the newest message of each friend, and the list runs newest first.
        return QStringLiteral(
            "select uin,strftime('%Y-%m-%d %H:%M',datetime(max(time),'unixepoch','localtime')) as ltime0 "
            "from tb_message where type<1000 group by uin order by max(time) desc");
    // One aggregate per table, so no message is read twice and nothing is sorted but the
    // list itself; a friend with rows in both its table and tb_message is one row.
    QStringList arms;
    for (auto it = account.friendTables.constBegin(); it != account.friendTables.constEnd(); ++it)
        arms << QStringLiteral("select %1 as uin,max(time) as t,count(*) as n from %2 where type<1000")
                    .arg(it.key(), quotedTable(it.value()));
    if (account.messageTable)
        arms << QStringLiteral("select uin,max(time) as t,count(*) as n from tb_message where type<1000 group by uin");
    if (arms.isEmpty())
        arms << QStringLiteral("select null as uin,null as t,0 as n");
    return QStringLiteral("select uin,strftime('%Y-%m-%d %H:%M',datetime(max(t),'unixepoch','localtime')) as ltime0,"
                          "(case when %1 then 1 else 0 end) as system0 from (%2) where n>0 group by uin "
                          "order by system0,max(t) desc")
        .arg(systemConversationCondition(QStringLiteral("uin")), unionAllOf(arms));
}

}  // namespace store
