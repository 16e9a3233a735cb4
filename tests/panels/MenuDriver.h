#pragma once

// Drives the popup menus a test opens: once the menu shows and no submenu
// is still looking for its programs, its entries (and those of its
// submenus, as "Submenu/Entry") are recorded and one is chosen with the
// keyboard as a user would, or the menu is left with Escape.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

struct TMenuDriver {
    explicit TMenuDriver(const QString &AChoose = {})
        : Choose(AChoose)
    {
    }

    // The caption to choose ("Open with/QM Marker" inside a submenu); empty:
    // Escape.
    QString Choose;
    // Every entry seen, separators as "-".
    QStringList Seen;
    // Held while the entry is chosen.
    Qt::KeyboardModifiers Keys;
    bool Shown = false;
    int Polls = 0;
    // Pending polls go with the driver.
    QObject Context;
    static constexpr int MaxPolls = 100;
    // The common long limit for the programs to be named.
    QDeadlineTimer Loading{60000};

    static void Record(const QMenu *Menu, const QString &Prefix, QStringList &Into)
    {
        for (const QAction *action : Menu->actions()) {
            if (action->isSeparator()) {
                Into.append(QStringLiteral("-"));
                continue;
            }
            if (!action->isVisible())
                continue;
            Into.append(Prefix + action->text());
            if (action->menu())
                Record(action->menu(), Prefix + action->text() + u'/', Into);
        }
    }

    // A submenu filled once the desktop has named the programs.
    static bool StillLoading(const QMenu *Menu)
    {
        for (const QAction *action : Menu->actions())
            if (action->objectName() == QLatin1String("OpenWithLoading") || (action->menu() && StillLoading(action->menu())))
                return true;
        return false;
    }

    static QAction *Named(QMenu *Menu, const QString &Text)
    {
        for (QAction *action : Menu->actions())
            if (action->text() == Text && action->isVisible())
                return action;
        return nullptr;
    }

    // Arms the driver for the next popup; call right before the code that
    // shows it.
    void Arm()
    {
        QTimer::singleShot(0, &Context, [this] { Drive(); });
    }

    void Drive()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            // A test that expects no menu leaves the driver armed: it gives
            // up after a while.
            if (++Polls < MaxPolls)
                QTimer::singleShot(10, &Context, [this] { Drive(); });
            return;
        }
        if (StillLoading(menu) && !Loading.hasExpired()) {
            QTimer::singleShot(10, &Context, [this] { Drive(); });
            return;
        }
        Shown = true;
        Record(menu, QString(), Seen);
        if (Choose.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        const QStringList path = Choose.split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction *action = Named(menu, path[i]);
            if (!action)
                break;
            menu->setActiveAction(action);
            if (i + 1 == path.size()) {
                QTest::keyClick(menu, Qt::Key_Return, Keys);
                return;
            }
            QTest::keyClick(menu, Qt::Key_Right);
            menu = action->menu();
        }
        // Nothing chosen: every open menu is left.
        while (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->close();
    }
};
