// Reading and writing a consultation note of 25,000 characters: markup to the
// editor's document and back, and the plain text used by search and export.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <cstdlib>
#include <string>

#include "platform/ui/rich_text/rich_text_document.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/rich_text/rtf_writer.h"

namespace {

// Sets QT_QPA_PLATFORM to offscreen without replacing a value already in the environment, then
// builds one QApplication on the first call and returns that same one on every later call. argc
// and argv are static because QApplication keeps references to them for as long as it lives.
QApplication& application() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_rtf_codec";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Paragraphs of Spanish clinical prose with a change of format every few words,
// a macro reference, and a list every tenth paragraph, to 25,000 characters.
rt::RichText note() {
  // Five phrases used in turn by counter % 5. One is the macro reference, so the markup carries it
  // through the round trip.
  const QString words[] = {QString::fromUtf8("El paciente refiere dolor abdominal "),
                           QString::fromUtf8("de tres días de evolución, "),
                           QString::fromUtf8("acompañado de náuseas. "),
                           QStringLiteral("***PACNOMBRE*** "),
                           QString::fromUtf8("Se indica reposo y control en una semana. ")};
  rt::RichText text;
  int length = 0;
  int counter = 0;
  while (length < 25000) {
    rt::Paragraph paragraph;
    // Paragraphs 9, 19, 29 and so on (every tenth) are decimal lists. They get a left indent of
    // 720, and the rest get none.
    paragraph.style.list =
        (text.paragraphs.size() % 10 == 9) ? rt::ListStyle::Decimal : rt::ListStyle::None;
    paragraph.style.leftIndent = paragraph.style.list == rt::ListStyle::None ? 0 : 720;
    // At most eight runs per paragraph. counter carries on across paragraphs, so the phrase and
    // format cycles never restart. The last paragraph stops as soon as length reaches 25,000, so
    // it may be shorter, and the total can pass 25,000 by part of one phrase.
    for (int w = 0; w < 8 && length < 25000; ++w, ++counter) {
      rt::TextRun run{words[counter % 5], {}};
      run.style.font = QStringLiteral("Arial");
      run.style.halfPoints = 20;
      // Bold on multiples of 7, italic on multiples of 11, red on multiples of 13. Counter 0 gets
      // all three, and counter 77 is bold and italic.
      run.style.bold = counter % 7 == 0;
      run.style.italic = counter % 11 == 0;
      if (counter % 13 == 0) run.style.colour = 0xFF0000;
      length += static_cast<int>(run.text.size());
      paragraph.runs.push_back(run);
    }
    text.paragraphs.push_back(paragraph);
  }
  return text;
}

// The note is written to markup only on the first call. All three benchmarks then share that one
// string, so its writing is never timed.
const std::string& noteMarkup() {
  static const std::string markup = rt::writeRtf(note());
  return markup;
}

void BM_ReadNoteIntoDocument(benchmark::State& state) {
  // Called before any QTextDocument is made.
  application();
  const std::string& markup = noteMarkup();
  for (auto _ : state) {
    // A new document each iteration, so every read starts from an empty one.
    QTextDocument document;
    rt::setDocumentRtf(document, markup);
    benchmark::DoNotOptimize(document.characterCount());
  }
  // Throughput is measured over the markup bytes read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markup.size()));
  state.counters["markup_bytes"] = static_cast<double>(markup.size());
}
BENCHMARK(BM_ReadNoteIntoDocument)->Unit(benchmark::kMicrosecond);

void BM_WriteNoteFromDocument(benchmark::State& state) {
  application();
  // The document is filled once, outside the loop, so only the writing back to markup is timed.
  QTextDocument document;
  rt::setDocumentRtf(document, noteMarkup());
  for (auto _ : state) benchmark::DoNotOptimize(rt::documentRtf(document));
}
BENCHMARK(BM_WriteNoteFromDocument)->Unit(benchmark::kMicrosecond);

void BM_PlainTextOfNote(benchmark::State& state) {
  const std::string& markup = noteMarkup();
  // Needs no application or document: plain text comes straight from the markup.
  for (auto _ : state) benchmark::DoNotOptimize(rt::rtfPlainText(markup));
}
BENCHMARK(BM_PlainTextOfNote)->Unit(benchmark::kMicrosecond);

}  // namespace
