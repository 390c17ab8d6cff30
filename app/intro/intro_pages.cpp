/*
 * Builds the list of tour pages and says which ending suits the platform. Texts are translated
 * while the list is built, so a list already handed out keeps the language it was made in. The
 * caller passes the capture flag in, which lets either ending be produced on any platform.
 */
#include "app/intro/intro_pages.h"

#include <QCoreApplication>

namespace zq {

QList<IntroPage> IntroPages::pages(bool hiddenFromCaptures)
{
    // The class is no QObject and has no tr() of its own, so the translation context is named by
    // hand.
    auto tr = [](const char *text) { return QCoreApplication::translate("IntroPages", text); };
    // Entries fill IntroPage by position: title, body, gesture, character. Swapping two strings
    // would still compile. These six pages are the same for both endings.
    QList<IntroPage> pages{
        {tr("Welcome to Vimbo Zorli"),
         tr("Your friends live on your desktop as little characters. Here is a quick look around. It takes under a "
            "minute."),
         QStringLiteral("wave"), QStringLiteral("human-0")},
        {tr("Friends float on your desktop"),
         tr("Close or minimise this window and your friends rest by the Dock or taskbar. Drag one anywhere, click it "
            "to chat, or right-click for a quick wave or hug."),
         QStringLiteral("cheer"), QStringLiteral("fox")},
        {tr("Send little moments"),
         tr("Waves, hugs, hearts and more play on your friend's screen with their character. Sparks fill the whole "
            "screen for big moments."),
         QStringLiteral("hug"), QStringLiteral("human-2")},
        {tr("Chats and circles"),
         tr("Chat with one friend, or make a circle to talk with a few at once. Your Partner can get their own "
            "private greetings."),
         QStringLiteral("loveyou"), QStringLiteral("bunny")},
        {tr("Make yourself in the Studio"),
         tr("Design your own person (skin, hair, glasses, outfits), pick an animal friend, or make a picture with any "
            "AI tool."),
         QStringLiteral("thumbsup"), QStringLiteral("human-5")},
        {tr("Zorli, your AI friend"),
         tr("Zorli chats with you, remembers what matters, and can help you send a moment. Click your own character "
            "on the desktop to talk."),
         QStringLiteral("coffee"), QStringLiteral("panda")},
    };
    // Either branch adds exactly one page with the same gesture and character, so the count stays
    // at seven and only the statement about screen shares differs.
    if (hiddenFromCaptures) {
        pages.append({tr("Private when you share your screen"),
                      tr("Floating friends stay out of screen shares and recordings, so meetings stay yours. Work mode "
                         "hides everything for a while when you need quiet."),
                      QStringLiteral("whisper"), QStringLiteral("cat")});
    } else {
        pages.append({tr("Quiet when you need it"),
                      tr("Work mode hides everything for a while when you need quiet. Floating friends can show in "
                         "screen shares on this computer, so put them away before you share."),
                      QStringLiteral("whisper"), QStringLiteral("cat")});
    }
    return pages;
}

bool IntroPages::hiddenFromCapturesHere()
{
#ifdef Q_OS_MACOS
    // Settled by the preprocessor, not by asking the window at run time.
    return true;
#else
    return false;
#endif
}

} // namespace zq
