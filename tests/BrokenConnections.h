// Makes a warning of a broken signal-slot connection fail the test function it comes from.
#pragma once

#include <QRegularExpression>
#include <QTest>

namespace BrokenConnections {
// Call in init(): Qt Test clears the patterns after every test function. A connection that Qt refuses (no
// such signal or slot, a null sender, arguments that do not match) only warns, and the feature behind it goes
// quiet.
inline void failTheTest()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QObject::connect")));
}
} // namespace BrokenConnections
