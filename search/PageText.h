// The text a reader sees on a story page: no markup, nothing of <head>, <style> or <script>, entities
// decoded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <stop_token>

namespace PageText {

// The visible text of an HTML page, one line per block (paragraph, heading, list item ...), white space
// collapsed as a browser collapses it. The page's own <h1> heading repeats the story's title, which is
// searched on its own, so it is left out. Takes time linear in the page's size; once stop is requested it
// ends within a few thousand characters, with part of the text.
QString visibleText(QStringView html, std::stop_token stop = {});

struct Extracted
{
    QString text;
    QString problem; // why the page has no text to search: empty when it has
};

// The visible text of a page's bytes; a page that is empty, not valid UTF-8 or without visible text has a
// problem, and so has one whose reading was stopped.
Extracted fromBytes(const QByteArray &bytes, std::stop_token stop = {});

} // namespace PageText
