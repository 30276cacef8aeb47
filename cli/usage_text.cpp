/*
 * Picks the help text for a command and hands it out as a constant string; nothing is formatted or
 * printed here. The callers in cli/tool.cpp do that in two ways: PrintUsage passes the text to
 * printf as the format, with the command's name as the single argument, while a run without
 * arguments sends the general text to fputs. A percent sign is therefore live whenever printf
 * prints the text. The wording also states defaults, refusals and exit statuses that other code
 * carries out, so a change of behaviour there needs a matching change here.
 */
#include "cli/usage_text.h"

namespace orv::cli {

namespace {

// Goes out through printf for --help and through fputs when the command line is empty, so it must
// hold no percent sign at all: a single one would be a conversion for printf, a doubled one would
// show as two with fputs. The status numbers are typed by hand beside the kExit constants and must
// be kept equal to them. Signal deaths follow 128+N: SIGINT is 2 and gives 130, SIGTERM 15 gives
// 143, SIGHUP 1 gives 129.
constexpr const char kGeneral[] =
    "usage: orvserpent <command> [options]\n"
    "\n"
    "Serpent encryption through the OrvSerpent plug-in's Serpent class, driven\n"
    "exactly as a host program drives it.\n"
    "\n"
    "commands:\n"
    "  keygen    make a random key file for --key-file\n"
    "  encrypt   encrypt a file or standard input\n"
    "  decrypt   decrypt a file or standard input\n"
    "  info      show what a host sees when it loads the plug-in\n"
    "\n"
    "'orvserpent <command> --help' describes each command;\n"
    "'orvserpent --version' prints the version and the plug-in it loads\n"
    "(--plugin PATH may come before the command).\n"
    "\n"
    "ECB and CBC give secrecy, not integrity: altered ciphertext, a wrong IV\n"
    "and most wrong keys decrypt without an error (see encrypt --help).\n"
    "\n"
    "exit status: 0 done, 2 bad command line (including bad hex, key or IV\n"
    "length), 3 an input, key or IV cannot be read, 4 the output cannot be\n"
    "written, 5 the data is refused (not whole blocks, bad padding), 6 the\n"
    "plug-in cannot be loaded or misbehaved, 7 out of memory, 8 the host\n"
    "could not make a result string (the output would be incomplete), 1 an\n"
    "internal error of the tool, 128+N ended by signal N (130 Ctrl-C, 143\n"
    "SIGTERM, 129 SIGHUP or a closed console).\n";

// One text serves both directions: its %s is filled with "encrypt" or "decrypt" by PrintUsage. It
// must stay the only conversion, since a second would read an argument that was never passed; a
// literal percent sign has to be doubled. The #ifdef can stand between the pieces because
// directives are handled before adjacent literals are joined, so each platform gets one whole
// string. The 1 in 256 is the chance that a garbage last byte is 01, a valid one-byte padding; 02
// 02 adds only 1 in 65536, and longer ones less still.
constexpr const char kCipher[] =
    "usage: orvserpent %s --mode ecb|cbc KEY [IV] [options] [INPUT]\n"
    "\n"
    "Reads INPUT (a file, or standard input when absent or '-') and writes the\n"
    "result to --output (standard output when absent or '-', refused when it is\n"
    "a terminal unless --force). An output file appears only when the run\n"
    "succeeds; a failed or interrupted run leaves an existing one untouched\n"
    "and no temporary file behind. An existing file keeps its permissions\n"
    "(another user's in a folder others may write gives none: the new file is\n"
    "yours alone); a symbolic link stays a link and its target gets the data; a\n"
    "device or FIFO is written directly. The input, output, key file, IV file\n"
    "and --iv-out must be different files, however they are named (an output\n"
    "may replace its own input).\n"
    "\n"
    "KEY, one of (1 to 32 bytes, as hex; white space is ignored):\n"
    "  --key-file PATH     the key as hex text in a file ('-': standard input;\n"
    "                      at a terminal it is asked for and not shown)\n"
    "  --key-env NAME      the key as hex in environment variable NAME, which the\n"
    "                      tool then removes from its own environment\n"
    "  --key-hex HEX       the key on the command line: visible to other users\n"
#ifdef _WIN32
    "                      for the whole run (Windows cannot blank it) and kept\n"
    "                      in shell history; prefer the ways above\n"
#else
    "                      until the tool has read and blanked it, and kept in\n"
    "                      shell history; prefer the ways above\n"
#endif
    "  --default-key       the plug-in's built-in key (what an empty key gives)\n"
    "IV, CBC only, one of (16 bytes):\n"
    "  --iv HEX            the IV as 32 hex digits\n"
    "  --iv-file PATH      the IV as hex text in a file ('-': standard input)\n"
    "  --iv random         encrypt only: 16 bytes from the system's generator,\n"
    "                      written as hex to --iv-out PATH (required with it,\n"
    "                      made like an output file), for --iv-file to decrypt\n"
    "  --default-iv        the plug-in's built-in IV (what a missing IV gives)\n"
    "options:\n"
    "  --mode ecb|cbc      chaining mode (required)\n"
    "  --padding pkcs7|none\n"
    "                      pkcs7 (default): the tool pads on encrypt and checks and\n"
    "                      removes the padding on decrypt; none: the data must be\n"
    "                      whole 16-byte blocks, as the class itself produces\n"
    "  --key-type 0|1|2    keyType passed to the class's constructor: 0 encryption\n"
    "                      key only, 1 decryption key only, 2 both (default: the\n"
    "                      one this command needs; one that prepares no key for\n"
    "                      this command, and any other number, is refused)\n"
    "  -o, --output PATH   where the result goes\n"
    "  --force             write to standard output even when it is a terminal\n"
    "  -q, --quiet         no progress bar and no warnings (errors still show)\n"
    "  --plugin PATH       the plug-in library (default: $ORVSERPENT_PLUGIN, else\n"
    "                      the one beside this program, else the one in the\n"
    "                      library folder of an install); a name without a folder\n"
    "                      is the current folder's, never looked up elsewhere\n"
    "  -h, --help          this text\n"
    "  --                  ends the options: INPUT may then start with '-'\n"
    "\n"
    "No integrity: ECB and CBC do not detect changes. A flipped ciphertext bit or\n"
    "a wrong IV decrypts with exit 0 into altered plaintext; a wrong key is\n"
    "caught only by the padding check, which about 1 run in 256 passes, and never\n"
    "with --padding none (on standard output the garbage is written before the\n"
    "exit status 5). Where changes matter, add a MAC over the ciphertext (HMAC\n"
    "with a key of its own) or sign it (gpg, minisign). ECB encrypts equal\n"
    "16-byte blocks to equal blocks, so the data's patterns show: prefer CBC with\n"
    "--iv random.\n"
    "\n"
    "Key and IV bytes are given in the class's order, byte 0 first: the reverse\n"
    "of the order most Serpent libraries take (see docs/interoperability.md).\n";

// Also a printf format, though it has no conversion: the name PrintUsage passes is surplus, which
// printf ignores. --force does two things here, allowing a terminal and allowing replacement;
// RunKeygenCommand makes the second check itself, before any random bytes are drawn. At two hex
// digits a byte, the default 32 bytes become 64 digits and a newline.
constexpr const char kKeygen[] =
    "usage: orvserpent keygen [-o PATH] [--bytes 16|24|32] [--force]\n"
    "\n"
    "Writes a key of random bytes from the system's generator as hex and a\n"
    "newline, for --key-file. The file is made as an output file: the owner's\n"
    "only, flushed to the disk, in place only when complete.\n"
    "\n"
    "  -o, --output PATH   where the key goes (standard output when absent or\n"
    "                      '-', refused when it is a terminal unless --force)\n"
    "  --bytes N           16, 24 or 32 bytes (default 32: a 256-bit key)\n"
    "  --force             write to a terminal, or replace an existing file\n"
    "                      (refused without it: it may hold a key in use)\n"
    "  -h, --help          this text\n";

// The --plugin paragraph repeats the one in kCipher word for word, because both commands find the
// library through the same LoadPluginFor call. A change to the search order has to be written in
// both places.
constexpr const char kInfo[] =
    "usage: orvserpent info [--plugin PATH]\n"
    "\n"
    "Loads the plug-in as a host does and prints what the host sees: the entries\n"
    "it looked up, the plug-in version it registered, the class, its interface,\n"
    "its method declarations and its instance-data size.\n"
    "\n"
    "  --plugin PATH       the plug-in library (default: $ORVSERPENT_PLUGIN, else\n"
    "                      the one beside this program, else the one in the\n"
    "                      library folder of an install); a name without a folder\n"
    "                      is the current folder's, never looked up elsewhere\n";

}  // namespace

// The pointer leads to static storage: it stays valid for the whole process and the caller must
// not free it. The result may be a printf format, so a caller that prints it with fputs would show
// the raw %s of the cipher text.
const char* UsageText(Command command) {
  switch (command) {
    // Both directions share a text, so the caller has to supply the name that tells them apart.
    case Command::Encrypt:
    case Command::Decrypt:
      return kCipher;
    case Command::Info:
      return kInfo;
    case Command::Keygen:
      return kKeygen;
    // Help and Version have no text of their own. Run tests the help flag before it looks for
    // Version, so asking for the version together with --help arrives here and gets the general
    // text.
    case Command::Help:
    case Command::Version:
      break;
  }
  // Placed after the switch, not in a default label: compilers that check switches over enums can
  // then still warn about a new Command without a case, and a value outside the enum gets a text
  // instead of running off the end of the function.
  return kGeneral;
}

}  // namespace orv::cli
