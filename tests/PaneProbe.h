// Reads what the window's story pane shows: the answer of a script run in its page, and how light it looks.
#pragma once

#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QVariant>

#include <memory>
#include <optional>

namespace PaneProbe {
// Asks the page shown in form's pane and waits for the answer; an invalid value when none comes.
inline QVariant evaluate(TForm1 &form, const QString &script)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    form.WebBrowser1->storyPage()->runJavaScript(script,
                                                 [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
        qWarning("no answer from the page to %s", qPrintable(script));
    return answer->value_or(QVariant());
}

// The mean lightness (0 to 255) of what the pane shows.
inline int paneLightness(TForm1 &form)
{
    const QImage image = form.WebBrowser1->grab().toImage().scaled(40, 40);
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return int(sum / (image.width() * image.height()));
}
} // namespace PaneProbe
