# The events of the jahresbote-ansage benchmark, written twice: as EREIGNIS.DAT in its regular form
# (Windows-1252 is ASCII here) and as remind's file, one "REM <day> <Mon> +<days> MSG <name>
# <event>" for each. Spread over every day of the year, so that the share announced is that of a
# real file.
#
#   awk -v count=100000 -v days=2 -v events=EREIGNIS.DAT -v reminders=events.rem \
#       -f ansage-events.awk
BEGIN {
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  split("31 28 31 30 31 30 31 31 30 31 30 31", lengths, " ")
  split("Geburtstag Hochzeitstag Namenstag Jubilaeum Taufe", occasions, " ")
  split("Oma Opa Tante Onkel Anna Ben Clara David", names, " ")
  for (i = 0; i < count; ++i) {
    # Steps coprime with the sizes spread the events evenly, the same on every machine.
    n = (i * 7919) % 365
    for (month = 1; n >= lengths[month]; ++month) {
      n -= lengths[month]
    }
    day = n + 1
    year = (i % 10 == 0) ? "0000" : sprintf("%04d", 1900 + (i * 37) % 120)
    occasion = occasions[1 + (i * 3) % 5]
    name = names[1 + (i * 5) % 8] " " i
    if (i % 25 == 0) {
      name = name " und " names[1 + i % 8]
    }
    printf "%02d %02d %s %-32s %-36s\r\n", month, day, year, occasion, name > events
    printf "REM %d %s +%d MSG %s %s\n", day, months[month], days, name, occasion > reminders
  }
}
