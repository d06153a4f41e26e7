/*
 * Writes a report's display-list pages as a PDF file or sends them to a printer, each route
 * drawing every page through drawPage. writePdf and printReport first ask a replaceable service
 * held in a function-local static; only when none is set do they draw for real. A PDF is written
 * into a scratch file that replaceFile puts in place of `path`, and each page gets its own page
 * size. Printing goes through printOnPaper, whose callback draws with drawPagesOnPaper on the
 * paper the printer reports, or on the report's own paper when its first page fixes it.
 */
#include "platform/ui/reports/report_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <optional>

#include "platform/base/message_hook.h"
#include "platform/base/safe_file.h"
#include "platform/base/thread_timer.h"
#include "platform/base/worker.h"
#include "platform/ui/printing/printer_setup.h"
#include "platform/ui/printing/printing.h"
#include "platform/ui/reports/background_file_device.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// Qt writes its own XMP packet unless given one; ours carries what the
// document information dictionary of Qt cannot hold.
QByteArray xmpPacket(const PdfDocumentInfo& info) {
  // The six placeholders take the escaped title, subject, author, program name, keywords and
  // creator, in that order.
  QString xmp = QStringLiteral(
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
      " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li></rdf:Alt>"
      "</dc:description>\n"
      "<dc:creator><rdf:Seq><rdf:li>%3</rdf:li></rdf:Seq></dc:creator>\n"
      "<pdf:Producer>%4</pdf:Producer>\n"
      "<pdf:Keywords>%5</pdf:Keywords>\n"
      "<xmp:CreatorTool>%6</xmp:CreatorTool>\n"
      "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
  // Escaping keeps a title holding "<" or "&" from breaking the XML of the packet.
  xmp = xmp.arg(xmlEscaped(info.title), xmlEscaped(info.subject), xmlEscaped(info.author),
                xmlEscaped(info.programName), xmlEscaped(info.keywords), xmlEscaped(info.creator));
  return xmp.toUtf8();
}

QPageSize pageSizeOf(const ReportPage& page) {
  // Thousandths of an inch become inches: a page 8500 by 11000 is 8.5 by 11 inches.
  return QPageSize(QSizeF(page.width / 1000.0, page.height / 1000.0), QPageSize::Inch);
}

}  // namespace

namespace {
PdfWriteService& pdfWriteService() {
  // Empty until setPdfWriteService installs one; an empty service sends writePdf to writePdfFile.
  static PdfWriteService service;
  return service;
}
}  // namespace

PdfWriteService setPdfWriteService(PdfWriteService service) {
  // The current service is moved out first, so the caller gets it back to restore later.
  PdfWriteService previous = std::move(pdfWriteService());
  pdfWriteService() = std::move(service);
  return previous;
}

bool writePdf(const std::vector<ReportPage>& pages, const QString& path,
              const PdfDocumentInfo& info, const BetweenPages& betweenPages) {
  if (pdfWriteService()) return pdfWriteService()(pages, path, info, betweenPages);
  return writePdfFile(pages, path, info, betweenPages);
}

bool writePdfFile(const std::vector<ReportPage>& pages, const QString& path,
                  const PdfDocumentInfo& info, const BetweenPages& betweenPages) {
  // The result is true only when replaceFile returns 0, and the lambda's false makes it fail.
  return replaceFile(
             path.toStdString(),
             [&](const std::filesystem::path& scratch) {
               // Written by a thread of its own, never waiting on the disk here.
               BackgroundFileDevice file(scratch);
               if (!file.open(QIODevice::WriteOnly)) return false;
               QPdfWriter writer(&file);
               writer.setTitle(info.title);
               writer.setCreator(info.creator);
               writer.setDocumentXmpMetadata(xmpPacket(info));
               // At 1200 dots per inch the painter scale below is 1.2 device units per thousandth
               // of an inch.
               writer.setResolution(1200);
               writer.setPageMargins(QMarginsF(0, 0, 0, 0));
               // The first page's size must be set before painter.begin; every later page sets its
               // size just before newPage.
               if (!pages.empty()) writer.setPageSize(pageSizeOf(pages.front()));
               QPainter painter;
               if (!painter.begin(&writer)) return false;
               const double scale = writer.resolution() / 1000.0;
               for (std::size_t i = 0; i < pages.size(); ++i) {
                 if (i > 0) {
                   writer.setPageSize(pageSizeOf(pages[i]));
                   writer.newPage();
                 }
                 drawPage(painter, pages[i], scale);
                 // Drawing pauses until the background file has no backlog, so pages never pile up
                 // in memory faster than they are written.
                 waitOnTimerWhile([&file] { return file.backlogged(); });
                 if (betweenPages) betweenPages();
               }
               if (!painter.end()) return false;
               bool written = false;
               // The final write-out runs on a worker and is awaited here; closeFile is tried only
               // after it succeeded.
               awaitWorker([&file, &written] { written = file.writeOut(); }, {}, 1);
               return written && file.closeFile();
             },
             Commit::OnWorker) == 0;
}

bool drawPagesOnPaper(const std::vector<ReportPage>& pages, QPagedPaintDevice& device,
                      int paperWidth, int paperHeight) {
  QPainter painter;
  bool first = true;
  for (const ReportPage& page : pages) {
    // A landscape page goes on the paper turned.
    const bool landscape = page.width > page.height;
    // A landscape page on landscape paper, or a portrait page on portrait paper, prints Portrait;
    // otherwise the paper is turned. For example, an 11000 by 8500 page on 8500 by 11000 paper
    // takes Landscape.
    const QPageLayout::Orientation orientation =
        landscape == (paperWidth > paperHeight) ? QPageLayout::Portrait : QPageLayout::Landscape;
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(orientation);
    device.setPageLayout(layout);
    if (first) {
      if (!painter.begin(&device)) return false;
    } else if (!device.newPage()) {
      return false;
    }
    first = false;
    // The paintable rectangle is turned back into thousandths of an inch so it compares directly
    // with the page's size.
    const QRect paint = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const double perThousandth = device.logicalDpiX() / 1000.0;
    const double across = paint.width() / perThousandth;
    const double down = paint.height() / perThousandth;
    // Shrinks, never enlarges: a page 8500 wide on a rectangle 8268 across gets fit of about
    // 0.973, while a smaller page keeps 1.
    const double fit = std::min({1.0, across / page.width, down / page.height});
    painter.save();
    // Centres the page across by half the width left over; it stays at the top.
    painter.translate((across - page.width * fit) / 2 * perThousandth, 0);
    drawPage(painter, page, perThousandth * fit);
    painter.restore();
  }
  // With no pages the painter never began, so there is nothing to end and the result is true.
  return first || painter.end();
}

namespace {
PrintService& printService() {
  static PrintService service;
  return service;
}
}  // namespace

PrintService setPrintService(PrintService service) {
  PrintService previous = std::move(printService());
  printService() = std::move(service);
  return previous;
}

bool printReport(const std::vector<ReportPage>& pages, int copies, const QString& title) {
  if (printService()) return printService()(pages, copies);
  bool drawn = true;
  std::optional<PaperSize> own;
  if (!pages.empty() && pages.front().paperFixed) {
    // The fixed paper is asked for portrait, shorter side as width, whatever the first page's
    // orientation.
    own = paperOfSize(std::min(pages.front().width, pages.front().height),
                      std::max(pages.front().width, pages.front().height));
  }
  const bool printed = printOnPaper(
      title, toQString(chosenPrinterName()), copies,
      [&](QPdfWriter& writer, const PaperSize& paper) {
        drawn = drawPagesOnPaper(pages, writer, paper.width, paper.height);
        return drawn;
      },
      nullptr, own ? &*own : nullptr);
  // Only a failure in drawing is reported here; the message names the report's title.
  if (!drawn) {
    MessageRequest message;
    message.caption = "Imprimir";
    message.icon = MessageIcon::Error;
    message.text = fromQString(
        QString::fromUtf8("No se pudo imprimir «%1»: sus páginas no pudieron prepararse.")
            .arg(title));
    showMessage(message);
  }
  return printed;
}

}  // namespace rt
