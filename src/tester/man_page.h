#pragma once

// The manual page of a window program (g2tester, g2editor), made from the texts that its
// --help shows, so that the two never disagree.

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <vector>

namespace g2 {

// text with roff's backslash and hyphen escaped.
inline QString Roff(QString text) {
  text.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
  return text;
}

// The page (roff, section 1) of aProgram (lower case) in aVersion: its one-line
// aDescription, the synopsis' arguments after the options (aOperands, roff), the
// description aText and each option of aOptions, then --help and --version.
inline QString ManPage(const QString& aProgram, const QString& aVersion, const QString& aDescription,
                       const QString& aOperands, const QString& aText, std::vector<QCommandLineOption> aOptions) {
  QString page = QStringLiteral(".TH %1 1 \"\" \"%2 %3\" \"User Commands\"\n").arg(aProgram.toUpper(), aProgram, aVersion);
  page += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(aProgram, Roff(aDescription));
  page += QStringLiteral(".SH SYNOPSIS\n.B %1\n[\\fIOPTIONS\\fR]%2\n.SH DESCRIPTION\n").arg(aProgram, aOperands);
  page += Roff(aText) + QStringLiteral("\n.SH OPTIONS\n");
  aOptions.emplace_back(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                        QStringLiteral("Displays help on commandline options."));
  aOptions.emplace_back(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                        QStringLiteral("Displays version information."));
  for (const QCommandLineOption& option : aOptions) {
    QStringList names;
    for (const QString& name : option.names()) names << (name.size() == 1 ? "-" : "--") + name;
    page += QStringLiteral(".TP\n\\fB%1\\fR").arg(Roff(names.join(QStringLiteral(", "))));
    if (!option.valueName().isEmpty()) page += QStringLiteral(" \\fI%1\\fR").arg(Roff(option.valueName()));
    page += QStringLiteral("\n%1\n").arg(Roff(option.description()));
  }
  return page;
}

}  // namespace g2
