# Prints the namespace-scope classes and functions of public headers that lack
# G2SYNTH_EXPORT (templates and declarations of a name only excepted): what the shared
# library would hide from a program.
/^[ \t]*$/ { next }
{
  if (prev !~ /^template/ && $0 !~ /G2SYNTH_EXPORT/) {
    if ($0 ~ /^(class|struct) [A-Z][A-Za-z0-9_]*( final)?( :| \{|$)/ && $0 !~ /;[ \t]*$/) print FILENAME ":" FNR ": " $0
    else if ($0 ~ /^[A-Za-z][A-Za-z0-9_:<>,&* ]*[ &*][A-Za-z_][A-Za-z0-9_]*\(/ &&
             $0 !~ /^(class|struct|enum|using|inline|template|namespace|static|constexpr|return|typedef|extern) /)
      print FILENAME ":" FNR ": " $0
  }
  prev = $0
}
