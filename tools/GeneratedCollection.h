// Generated collections for scale figures: any number of stories mixing real stories' sentences, from a fixed
// seed.
#pragma once

#include <QString>

class QTextStream;

namespace GeneratedCollection {

// Writes OUT_DIR/catalogue.txt with count + 1 rows (row 0 is never listed, so count stories are) and a page
// OUT_DIR/txt/chapterNNNNNN.html for each, made like the real ones from the sources in storiesDir and the
// style sheet cssPath. The same arguments always give the same collection. Returns the process exit status.
int generate(int count, const QString &storiesDir, const QString &cssPath, const QString &outDir,
             QTextStream &err);

} // namespace GeneratedCollection
