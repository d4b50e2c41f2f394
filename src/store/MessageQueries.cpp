#include "store/MessageQueries.h"

namespace store {

QString friendMessageHead()
{
    return QStringLiteral(
        "select (case type when 1 then '@双击打开图片' when 3 then '@双击打开语音留言' when 12 then "
        "'@视频通话'||content else content end) as mes0,(case type when 47 then 'Emoji' when 12 then "
        "'视频' when 1 then '图片' when 0 then '文字' when 35 then '邮件' when 3 then '语音' end) as "
        "type0,(case flag when 0 then '我' when 1 then '对方' end) as flag0,strftime('%Y-%m-%d %H:%M',"
        "datetime(time,'unixepoch','localtime')) as time0,* from tb_message where ");
}

QString friendMessageSql(const QString& qqLiteral)
{
    return friendMessageHead() + QStringLiteral("uin=") + qqLiteral + QStringLiteral(" order by time ");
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

QString keywordSearchSql(MessageKinds strs, MessageOrder ords, const QString& qqLiteral)
{
    // '%' || ? || '%' is the pattern the typed text would make inside the quotes; as a bound
    // value no quote in it can change the statement.
    return friendMessageHead() + QStringLiteral("content like '%' || ? || '%' and uin=") + qqLiteral
           + QStringLiteral(" and ") + kindsCondition(strs) + orderClause(ords);
}

QString wholeConversationSql(MessageOrder ords, const QString& qqLiteral)
{
    return friendMessageHead() + QStringLiteral("uin=") + qqLiteral + orderClause(ords);
}

QString pictureListSql(const QString& qqLiteral)
{
    return QStringLiteral("select datetime(time,'unixepoch','localtime') as time0,* from tb_message where uin=")
           + qqLiteral + QStringLiteral(" and type=1  order by time");
}

QString groupListSql(int generation)
{
    if (generation == 2)
        return QStringLiteral("select groupcode,groupname as GroupName0 from tb_troop");
    // The grouping names the message table's column: this SQLite rejects the bare
    // GroupCode as ambiguous, and tb_TroopMsg.GroupCode is the column it stands for.
    return QStringLiteral("select ifnull(GroupName,tb_TroopMsg.GroupCode) as GroupName0,strftime('%Y-%m-%d %H:%M',"
                          "datetime(MsgTime,'unixepoch','localtime')) as ltime0,tb_TroopMsg.GroupCode as GroupCode0,* "
                          "from tb_TroopMsg left join tb_troop on tb_TroopMsg.GroupCode=tb_troop.GroupCode  "
                          "group by tb_TroopMsg.GroupCode order by MsgTime desc");
}

QString groupMessageSql(int generation, const QString& groupCodeLiteral)
{
    const QString head =
        QStringLiteral("select (case sMsgType when 1 then '@双击打开图片' when 3 then '@双击打开语音留言' when 12 then "
                       "'@视频通话'||strMsg else strMsg end) as mes0,(case sMsgType when 47 then 'Emoji' when 12 then "
                       "'视频' when 1 then '图片' when 0 then '文字' when 35 then '邮件' when 3 then '语音' end) as "
                       "type0,strftime('%Y-%m-%d %H:%M',datetime(MsgTime,'unixepoch','localtime')) as time0,* from ");
    if (generation == 2)
        return head + QStringLiteral("tb_TroopMsg_") + groupCodeLiteral + QStringLiteral(" order by MsgTime");
    return head + QStringLiteral("tb_TroopMsg where GroupCode=") + groupCodeLiteral
           + QStringLiteral(" order by MsgTime");
}

QString friendListSql()
{
    return QStringLiteral("select uin,strftime('%Y-%m-%d %H:%M',datetime(time,'unixepoch','localtime')) as ltime0 "
                          "from tb_message where type<1000 group by uin order by time desc");
}

}  // namespace store
