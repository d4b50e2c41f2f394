// Draws the help window's picture (help-picture.png, 756 x 871, the help text in Chinese),
// the about window's microblog picture (about-microblog.png) and writes the short "Shake"
// sound (shake.wav). Run once when the artwork changes; the results are committed:
//   cmake --build BUILD --target make_help_about_art
//   QT_QPA_PLATFORM=offscreen BUILD/bin/make_help_about_art src/app/resources
#include "app/HelpPicture.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {
const QColor kAccent(31, 111, 235);
const QColor kTeal(42, 161, 152);
const QColor kText(31, 35, 40);
const QColor kMuted(91, 100, 114);
const QColor kLine(227, 231, 238);

QFont font(int px, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
    f.setPixelSize(px);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A line of text whose vertical middle is `midY`; returns the x where it ends.
int textLine(QPainter& p, int x, int midY, const QString& text, int px = 14, const QColor& colour = kText,
             bool bold = false)
{
    p.setFont(font(px, bold));
    p.setPen(colour);
    const QFontMetrics fm(p.font());
    p.drawText(QRect(x, midY - fm.height() / 2, 740 - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return x + fm.horizontalAdvance(text);
}

void stepTitle(QPainter& p, int y, int number, const QString& title)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRect(32, y + 3, 24, 24));
    p.setFont(font(14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(32, y + 3, 24, 24), Qt::AlignCenter, QString::number(number));
    textLine(p, 66, y + 15, title, 17, kText, true);
    p.setPen(QPen(kLine, 1));
    p.drawLine(66, y + 31, 724, y + 31);
}

void button(QPainter& p, const QRect& r, const QString& caption)
{
    p.setPen(QPen(QColor(150, 163, 181), 1));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(250, 251, 253));
    g.setColorAt(1, QColor(222, 229, 237));
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);
    p.setFont(font(12));
    p.setPen(kText);
    p.drawText(r, Qt::AlignCenter, caption);
}

void callout(QPainter& p, const QPoint& at, int number)
{
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(230, 80, 40));
    p.drawEllipse(at, 11, 11);
    p.setFont(font(13, true));
    p.setPen(Qt::white);
    p.drawText(QRect(at.x() - 11, at.y() - 11, 22, 22), Qt::AlignCenter, QString::number(number));
}

void drawHeader(QPainter& p)
{
    QLinearGradient g(0, 0, 756, 0);
    g.setColorAt(0, kTeal);
    g.setColorAt(1, kAccent);
    p.fillRect(QRect(0, 0, 756, 56), g);
    textLine(p, 32, 28, QStringLiteral("Chatvane 使用帮助"), 22, Qt::white, true);
    p.setFont(font(13));
    p.setPen(Qt::white);
    p.drawText(QRect(360, 0, 364, 56), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("四步查看 iPhone 上 QQ 保存的聊天记录"));
}

void drawCopyStep(QPainter& p)
{
    using namespace app::helppicture;
    stepTitle(p, 62, 1, QStringLiteral("把手机上 QQ 的数据复制到电脑"));

    // The way in for every phone first, highlighted.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 249, 219));
    p.drawRect(kOneKeyLine);
    p.setBrush(QColor(245, 159, 0));
    p.drawRect(QRect(kOneKeyLine.topLeft(), QSize(4, kOneKeyLine.height())));
    const int backupMid = kOneKeyLine.center().y() + 1;
    int x = textLine(p, 52, backupMid, QStringLiteral("每台手机："), 14, kText, true);
    x = textLine(p, x, backupMid,
                 QStringLiteral("点工具栏的“从备份导入”，导入电脑上的手机备份（不需越狱）。"));
    if (x > 724)
        std::fprintf(stderr, "backup line ends at %d, past the right edge 724\n", x);

    const int transferMid = kTransferLine.center().y() + 1;
    x = textLine(p, 52, transferMid, QStringLiteral("也可以："), 14, kText, true);
    x = textLine(p, x, transferMid,
                 QStringLiteral("点“一键传输”直接连接手机（未越狱的手机先自动备份再导入）。"));
    if (x > 724)
        std::fprintf(stderr, "one-key line ends at %d, past the right edge 724\n", x);

    const int manualMid = kManualCopyLine.center().y() + 1;
    x = textLine(p, 52, manualMid, QStringLiteral("旧手机还可以手动复制："), 14, kText, true);
    x = textLine(p, x, manualMid, QStringLiteral("用文件管理工具（例如 iFunbox）"));
    std::printf("manual copy line ends at %d (the link sits at %d)\n", x, kDownloadLinkPos.x());
    if (x + 2 > kDownloadLinkPos.x())
        std::fprintf(stderr, "manual copy line ends at %d, past the link at %d\n", x, kDownloadLinkPos.x());
    textLine(p, 52, 210, QStringLiteral("1）把 QQ 应用 Documents 文件夹里的全部内容复制到电脑上的一个新文件夹；"));
    textLine(p, 52, 234,
             QStringLiteral("2）再把 Library/Caches 文件夹复制到这个新文件夹里，仍放在 Library/Caches 下。"));

    // The data folder that results.
    const QRect tree(52, 252, 652, 104);
    p.setPen(QPen(kLine, 1));
    p.setBrush(QColor(246, 248, 251));
    p.drawRoundedRect(tree, 6, 6);
    textLine(p, 68, 270, QStringLiteral("新文件夹（这就是“数据文件夹”）"), 13, kText, true);
    const struct {
        const char* branch;
        const char* from;
    } rows[] = {
        {"├─ contents/QQ号码/QQ.db …", "← 来自 Documents"},
        {"├─ QQ号码/ （图片、语音） …", "← 来自 Documents"},
        {"└─ Library/Caches/ …", "← 来自 Library/Caches"},
    };
    int y = 294;
    for (const auto& row : rows) {
        textLine(p, 80, y, QString::fromUtf8(row.branch), 13);
        textLine(p, 420, y, QString::fromUtf8(row.from), 13, kMuted);
        y += 22;
    }
}

void drawChooseStep(QPainter& p)
{
    stepTitle(p, 370, 2, QStringLiteral("选择数据文件夹"));
    textLine(p, 52, 418, QStringLiteral("点工具栏的“打开QQ记录文件夹”，选择导入或传输得到的文件夹（最新的排在最前），"));
    textLine(p, 52, 442, QStringLiteral("或点文件夹框右边的“…”选择手动复制的新文件夹。帐号框会列出其中的 QQ 号码。"));

    // The bottom bar of the main window, drawn small.
    const QRect bar(52, 462, 652, 52);
    p.setPen(QPen(QColor(190, 198, 210), 1));
    p.setBrush(QColor(236, 240, 245));
    p.drawRoundedRect(bar, 4, 4);
    const QRect folder(64, 476, 250, 24);
    p.setPen(QPen(QColor(150, 163, 181), 1));
    p.setBrush(Qt::white);
    p.drawRect(folder);
    p.setFont(font(12));
    p.setPen(kText);
    p.drawText(folder.adjusted(6, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("D:\\QQ记录\\新文件夹"));
    button(p, QRect(folder.right() - 22, folder.top() + 1, 22, 22), QStringLiteral("…"));
    const QRect account(336, 476, 130, 24);
    p.setPen(QPen(QColor(150, 163, 181), 1));
    p.setBrush(Qt::white);
    p.drawRect(account);
    p.setPen(kText);
    p.drawText(account.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("123456789"));
    p.drawText(account.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("▼"));
    button(p, QRect(490, 473, 120, 30), QStringLiteral("读取该用户记录"));
    callout(p, QPoint(folder.right() - 10, 466), 2);
    callout(p, QPoint(account.center().x(), 466), 3);
    callout(p, QPoint(600, 466), 3);
}

void drawReadStep(QPainter& p)
{
    stepTitle(p, 528, 3, QStringLiteral("读取帐号，查看对话"));
    textLine(p, 52, 576, QStringLiteral("选择 QQ 号码，点“读取该用户记录”；左边列出有记录的好友和群，点击查看对话。"));
    textLine(p, 52, 600, QStringLiteral("输入关键字点“搜索”查找文字，搜索框旁选“全部会话”可一次搜索所有好友和群；"));
    textLine(p, 52, 624, QStringLiteral("在结果上点右键看上下文，双击消息打开图片或语音；“跳到日期”定位到某一天。"));
}

void drawExportStep(QPainter& p)
{
    stepTitle(p, 644, 4, QStringLiteral("导出记录"));
    textLine(p, 52, 692, QStringLiteral("“高级导出”把当前对话导出为网页：可以分页，带图片、语音和表情，不需联网，"));
    textLine(p, 52, 716, QStringLiteral("用浏览器直接打开，也可以放到网站上；其中的“导出全部记录”一次导出整个帐号。"));
    textLine(p, 52, 740, QStringLiteral("“导出”把当前对话保存为表格（.xls）或网页（.htm）。"));
}

void drawTips(QPainter& p)
{
    const QRect box(32, 766, 692, 92);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(234, 242, 255));
    p.drawRoundedRect(box, 6, 6);
    p.setBrush(kAccent);
    p.drawRect(QRect(box.topLeft(), QSize(4, box.height())));
    textLine(p, 52, 784, QStringLiteral("小提示"), 14, kAccent, true);
    textLine(p, 52, 806, QStringLiteral("• 程序只读取数据文件夹，从不修改其中的记录。"), 13);
    textLine(p, 52, 826, QStringLiteral("• 遇到问题请点工具栏的“官方网站”，查看常见问题。"), 13);
    textLine(p, 52, 846,
             QStringLiteral("• 勾选下方的“下次不再显示”，启动时就不再自动打开本帮助；随时可以点“帮助”再看。"), 13);
}

QImage helpPicture()
{
    QImage image(app::helppicture::kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawHeader(p);
    drawCopyStep(p);
    drawChooseStep(p);
    drawReadStep(p);
    drawExportStep(p);
    drawTips(p);
    return image;
}

// A speech bubble with the product's name: the link to the microblog page.
QImage microblogPicture()
{
    QImage image(200, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 200, 0);
    g.setColorAt(0, QColor(230, 80, 40));
    g.setColorAt(1, QColor(245, 159, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 199, 43), 8, 8);
    // Bubble icon: a rounded body with a tail and three dots.
    p.setBrush(Qt::white);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(10, 9, 30, 21), 8, 8);
    bubble.moveTo(16, 28);
    bubble.lineTo(13, 36);
    bubble.lineTo(24, 29);
    p.drawPath(bubble.simplified());
    p.setBrush(QColor(230, 80, 40));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(18 + i * 7, 19.5), 2.2, 2.2);
    p.setFont(font(14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(48, 4, 148, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("关注我们的微博"));
    p.setFont(font(11));
    p.drawText(QRect(48, 22, 148, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("@Chatvane 新版本与技巧"));
    return image;
}

// 0.3 s of a low buzz that wobbles like something shaken, fading out; 22050 Hz mono.
QByteArray shakeSound()
{
    const int rate = 22050;
    const int frames = rate * 3 / 10;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double attack = std::min(1.0, t / 0.01);
        const double decay = std::exp(-t * 9.0);
        const double wobble = 0.55 + 0.45 * std::sin(2 * M_PI * 25 * t);
        const double tone = std::sin(2 * M_PI * 170 * t) + 0.35 * std::sin(2 * M_PI * 340 * t + 0.6);
        out << qint16(std::lround(9000 * attack * decay * wobble * tone));
    }
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    w.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_help_about_art OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = helpPicture().save(out.filePath(QStringLiteral("help-picture.png")));
    ok = microblogPicture().save(out.filePath(QStringLiteral("about-microblog.png"))) && ok;
    QFile wav(out.filePath(QStringLiteral("shake.wav")));
    ok = wav.open(QIODevice::WriteOnly | QIODevice::Truncate) && wav.write(shakeSound()) > 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the artwork into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
