#pragma once
// The notes of a practice's records as the program stores them: rich text in
// the markup its editor writes (CP1252 escaped, one line per paragraph, a
// control word only where the format changes), built from paragraphs of
// clinical prose. Each note is decided by its record's number alone, so a
// practice built twice holds the same notes, and costs a few appends: the
// largest practice writes millions of them.
//
// A consultation's note is most often a few paragraphs (under 1 KB); about
// one in eleven runs to 1-5 KB and one in thirty-three to 5-20 KB, as the
// notes of a long follow-up do. A patient's antecedents and notes stay under
// the 1,000 characters their memos hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// A well-mixed number from `n` (splitmix64): the same `n` always gives it.
inline std::uint64_t noteHash(std::uint64_t n) {
  std::uint64_t z = n + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The start of every note: Arial and red, the only font and colour the
// notes use.
inline constexpr std::string_view kNoteHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\\uc1\r\n";

// Paragraphs as written after the first one: each begins and ends in the
// note's plain format (10 points, not bold, black).
inline constexpr std::string_view kNoteParagraphs[] = {
    "Paciente que refiere dolor abdominal de tres d\\'edas de evoluci\\'f3n, acompa\\'f1ado de "
    "n\\'e1useas y p\\'e9rdida del apetito.\\par\r\n",
    "Al examen: abdomen blando, depresible, doloroso a la palpaci\\'f3n profunda en fosa "
    "il\\'edaca derecha. Sin defensa ni reacci\\'f3n peritoneal.\\par\r\n",
    "\\b Tensi\\'f3n arterial:\\b0  130/85 mmHg. Frecuencia card\\'edaca 78 por minuto. "
    "Temperatura 37,2 \\'b0C.\\par\r\n",
    "Se indica reposo relativo, dieta liviana e hidrataci\\'f3n abundante. Control en una "
    "semana o antes si empeora.\\par\r\n",
    "\\cf1 Al\\'e9rgico a la penicilina.\\cf0  No se indican antibi\\'f3ticos del grupo.\\par\r\n",
    "Trae resultados de an\\'e1lisis: hemograma normal, glucemia 98 mg/dl, colesterol total "
    "212 mg/dl, triglic\\'e9ridos 160 mg/dl. Se sugiere dieta y actividad f\\'edsica.\\par\r\n",
    "Ecograf\\'eda abdominal sin hallazgos patol\\'f3gicos. Ves\\'edcula de paredes finas, sin "
    "litiasis.\\par\r\n",
    "\\b Indicaciones:\\b0  ibuprofeno 400 mg cada 8 horas por 5 d\\'edas, con las comidas; "
    "omeprazol 20 mg en ayunas.\\par\r\n",
    "Refiere cefalea frontal de predominio vespertino, sin fotofobia ni v\\'f3mitos. "
    "Buen descanso nocturno.\\par\r\n",
    "Tos seca de una semana, sin fiebre. Auscultaci\\'f3n pulmonar: murmullo vesicular "
    "conservado, sin ruidos agregados.\\par\r\n",
    "Se extiende certificado m\\'e9dico para presentar en el trabajo por 48 horas.\\par\r\n",
    "Control de rutina. Peso 72 kg, talla 1,68 m. Se actualiza el calendario de "
    "vacunaci\\'f3n (antitet\\'e1nica).\\par\r\n",
    "Evoluci\\'f3n favorable desde la \\'faltima consulta: cede el dolor, tolera la dieta y "
    "retom\\'f3 sus actividades habituales.\\par\r\n",
    "\\b\\cf1 Derivaci\\'f3n:\\b0\\cf0  a cardiolog\\'eda para electrocardiograma y "
    "ergometr\\'eda.\\par\r\n",
    "Antecedente de hipertensi\\'f3n arterial en tratamiento con enalapril 10 mg por d\\'eda, "
    "con buena adherencia.\\par\r\n",
    "Se solicita radiograf\\'eda de t\\'f3rax frente y perfil, hemograma completo, "
    "eritrosedimentaci\\'f3n y orina completa.\\par\r\n",
    "La madre refiere que el ni\\'f1o duerme bien y come con ganas; asiste a la escuela sin "
    "inconvenientes.\\par\r\n",
    "Se explican los signos de alarma: fiebre persistente, dolor intenso o v\\'f3mitos que no "
    "ceden. Consultar en guardia si aparecen.\\par\r\n",
    "\\i Nota:\\i0  el paciente trae estudios de otra instituci\\'f3n, que se adjuntan a la "
    "historia.\\par\r\n",
    "Piel y faneras sin particularidades. Orofaringe congestiva, am\\'edgdalas sin "
    "exudado. Adenopat\\'edas submaxilares peque\\'f1as y m\\'f3viles.\\par\r\n",
};
inline constexpr std::size_t kNoteParagraphCount = std::size(kNoteParagraphs);

// Appends paragraphs chosen by `hash` after the first one until the note
// would pass `target` bytes, then closes it.
inline void finishNote(std::string& note, std::uint64_t hash, std::size_t target) {
  for (std::size_t i = 0;; ++i) {
    const std::string_view next = kNoteParagraphs[(hash + i * 7) % kNoteParagraphCount];
    if (note.size() + next.size() + 1 > target) break;
    note += next;
  }
  note += '}';
}

// The note of consultation `n`, written into `note` (its room reused);
// `brief`: one paragraph alone (about 250 bytes), as the notes of a
// practice that writes little are.
inline void consultationNote(std::string& note, int n, bool brief = false) {
  const std::uint64_t hash = noteHash(static_cast<std::uint64_t>(n));
  const std::uint64_t size = hash % 33;
  const std::uint64_t spread = (hash >> 8) % 1000;
  std::size_t target = 200 + spread * 8 / 10;              // 200 B to 1 KB
  if (size == 0) target = 5000 + spread * 15;              // 5 to 20 KB
  if (size >= 1 && size <= 3) target = 1000 + spread * 4;  // 1 to 5 KB
  if (brief) target = 0;
  note.assign(kNoteHead);
  note += "\\fs20\\b\\cf1 Consulta ";
  note += std::to_string(n);
  note += "\\b0\\cf0 : ";
  note += kNoteParagraphs[(hash >> 20) % kNoteParagraphCount];
  finishNote(note, hash >> 24, target);
}

// A patient's memo (`title`: what it holds), under 1,000 characters.
inline void patientNote(std::string& note, std::string_view title, int patient, int memo) {
  const std::uint64_t hash = noteHash((static_cast<std::uint64_t>(patient) << 2) + memo);
  note.assign(kNoteHead);
  note += "\\fs20\\b\\cf1 ";
  note += title;
  note += "\\b0\\cf0 : ";
  note += kNoteParagraphs[(hash >> 20) % kNoteParagraphCount];
  finishNote(note, hash >> 24, 150 + (hash >> 8) % 800);
}

}  // namespace bench
