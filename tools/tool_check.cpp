// Runs a companion program and checks what it does:
//   tool_check producer PATH  - meas_producer writes a Meas.txt the transfer pass accepts
//   tool_check dump PATH      - meas_dump prints a known record, and fails on bad files
// Prints each failed check and exits 1 if there was one.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "meas_record.h"
#include "transfer.h"

namespace {

// Counts over the whole run; main turns it into the exit status.
int failures = 0;

// Records a failure and goes on. A caller that indexes into a result must therefore test its size
// again itself, as check_producer does before it uses the fields.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++failures;
    }
}

struct Run {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

// The arguments go to the shell as they are, so callers put paths in single quotes themselves.
// When the pipe cannot be opened, the status stays -1 and the output empty.
Run run(const std::string& program, const std::string& args) {
    Run r;
    const std::string command = "'" + program + "' " + args + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    // The output is read to its end before pclose, which waits for the program; one that still had
    // output to write could not finish normally otherwise.
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code. Real exit codes run from 0 to 255, so -1
    // cannot be mistaken for one.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened gives an empty string, which the callers' checks then report.
// Binary mode keeps CR LF visible to them.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh temporary directory, removed with its contents.
class TempDir {
public:
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and
    // it holds the real name afterwards. Without a directory no check can run, hence the exit.
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovu-tool-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    // The error code keeps a failed removal from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Takes the window's place in the transfer pass and keeps the last text set for each box, to be
// compared afterwards.
class RecordingDisplay final : public tovu::TransferDisplay {
public:
    std::string date;
    std::array<std::string, 4> values;
    void set_date_text(const std::string& text) override { date = text; }
    void set_value_text(std::size_t index, const std::string& text) override { values.at(index) = text; }
};

// Splits "a,b,c" at commas.
std::vector<std::string> split(const std::string& line) {
    // Empty fields in the middle are kept but one after a final comma is not: "a,,b" gives three
    // parts, "a,b," two.
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, ',')) parts.push_back(part);
    return parts;
}

// A three-decimal text as the window shows it: at least three integer digits.
std::string as_shown(const std::string& text) {
    // The sign is set aside so that the zeros go between it and the digits: "-2.429" becomes
    // "-002.429" and "0.750" becomes "000.750", while "104.887" stays as it is.
    const bool negative = text.starts_with("-");
    std::string digits = text.substr(negative ? 1 : 0);
    const auto point = digits.find('.');
    if (point != std::string::npos && point < 3) digits.insert(0, 3 - point, '0');
    return (negative ? "-" : "") + digits;
}

void check_producer(const std::string& producer) {
    struct BadArgs {
        const char* name;
        const char* args;
        const char* message_part;
    };
    // DIR is the literal word here and need not exist: the producer parses its arguments before it
    // looks at the directory, so these cases end with status 2 rather than 1.
    const BadArgs bad[] = {
        {"no directory", "", "no directory given"},
        {"values above four", "DIR --values 5", "--values needs a whole number from 1 to 4"},
        {"negative period", "DIR --every -1", "--every needs a number of seconds"},
        {"count without value", "DIR --count", "--count needs a value"},
        {"unknown option", "DIR --fast", "unknown option --fast"},
    };
    for (const auto& row : bad) {
        const Run r = run(producer, row.args);
        check(r.status == 2, std::string(row.name) + ": exit status 2, got " + std::to_string(r.status));
        check(contains(r.output, row.message_part) && contains(r.output, "usage: meas_producer"),
              std::string(row.name) + ": message and usage, got: " + r.output);
    }

    // One reading of three values, read back by the transfer pass itself.
    {
        TempDir dir;
        const Run r = run(producer, "'" + dir.path().string() + "' --once --values 3");
        check(r.status == 0, "--once: exit status 0, got " + std::to_string(r.status) + ": " + r.output);
        const std::string text = read_file(dir.path() / "Meas.txt");
        // The first line feed being the last byte proves that there is only one line.
        check(text.size() > 2 && text.ends_with("\r\n") && text.find('\n') == text.size() - 1,
              "--once: one line ending in CR LF, got: " + text);
        check(!std::filesystem::exists(dir.path() / ".Meas.txt.tmp"), "--once: the temporary file is gone");
        // For a text under two bytes the subtraction wraps round to a huge length, which substr
        // cuts to what is there, so an empty file fails the next check without throwing.
        const auto fields = split(text.substr(0, text.size() - 2));
        check(fields.size() == 5 && fields[0] == "3", "--once: count 3, a stamp and three values, got: " + text);

        RecordingDisplay display;
        const auto result = tovu::transfer_meas(dir.path().string(), dir.path().string(), display);
        check(result.ok(), "--once: the pass accepts the file: " + result.status.text);
        // The failures above do not stop the function, so this guard keeps the indexing below
        // within the fields.
        if (result.ok() && fields.size() == 5) {
            check(result.record.Count == 3, "--once: record count 3");
            check(std::to_string(result.record.Stamp) == fields[1], "--once: record stamp is " + fields[1]);
            // For the stamp "1234567890" this is "7890".
            check(display.date == fields[1].substr(6, 4), "--once: Time text is characters 7 to 10 of the stamp");
            for (std::size_t i = 0; i < 3; ++i) {
                // Parsing the same text as a float gives the nearest float, so the record can be
                // compared exactly, with no tolerance.
                const float expected = std::strtof(fields[i + 2].c_str(), nullptr);
                check(result.record.M[i] == expected, "--once: value " + std::to_string(i + 1) + " is " + fields[i + 2]);
                check(display.values[i] == as_shown(fields[i + 2]),
                      "--once: value text " + display.values[i] + " for " + fields[i + 2]);
            }
            check(result.record.M[3] == 0 && display.values[3].empty(), "--once: the fourth value is empty");
        }
    }

    // Successive readings: stamps go up and the values move.
    {
        TempDir dir;
        // Without a pause the readings normally fall within the same second, which puts the
        // producer's rule of raising the stamp by one to the test.
        const Run r = run(producer, "'" + dir.path().string() + "' --count 3 --every 0");
        check(r.status == 0, "--count 3: exit status 0, got " + std::to_string(r.status));
        std::vector<std::vector<std::string>> readings;
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            // The prefix is ten characters long; what follows is the reading without its CR LF.
            if (line.starts_with("Meas.txt: ")) readings.push_back(split(line.substr(10)));
        }
        check(readings.size() == 3, "--count 3: three readings reported, got: " + r.output);
        for (std::size_t i = 1; i < readings.size(); ++i) {
            check(readings[i].size() == 6 && readings[i - 1].size() == 6, "--count 3: four values by default");
            if (readings[i].size() != 6 || readings[i - 1].size() != 6) continue;
            check(std::stoll(readings[i][1]) > std::stoll(readings[i - 1][1]), "--count 3: stamps increase");
            // The first value runs 12.500, 13.466, 13.978 over the three readings, so neighbours
            // differ even at three decimals.
            check(readings[i][2] != readings[i - 1][2], "--count 3: values change between readings");
        }
        const std::string last = read_file(dir.path() / "Meas.txt");
        // Count and stamp are enough to tell the readings apart, since no two stamps are equal.
        check(!readings.empty() && last.starts_with(readings.back()[0] + "," + readings.back()[1] + ","),
              "--count 3: Meas.txt holds the last reading");
    }
}

void check_dump(const std::string& dump) {
    TempDir dir;
    const auto bytes = tovu::encode_meas({4, 1234567890, {12.5F, 0.75F, 101.25F, -2.5F}});
    {
        // The inner block closes the stream, so the whole file is on disk before the dump program
        // opens it.
        std::ofstream out(dir.path() / "Meas.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out << "bytes after record 1 are not part of it";
    }
    const Run ok = run(dump, "'" + (dir.path() / "Meas.dat").string() + "'");
    check(ok.status == 0, "known record: exit status 0, got " + std::to_string(ok.status));
    const std::string expected =
        "Count  4\n"
        "Stamp  1234567890\n"
        "M(0)   12.5\n"
        "M(1)   0.75\n"
        "M(2)   101.25\n"
        "M(3)   -2.5\n"
        "Bytes  04 00 d2 02 96 49 00 00 48 41 00 00 40 3f 00 80 ca 42 00 00 20 c0\n";
    check(ok.output == expected, "known record: printed\n" + ok.output + "instead of\n" + expected);

    // One byte short of a record. The unnamed stream is closed at the end of the statement, again
    // before the file is read.
    std::ofstream(dir.path() / "short.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 21);
    struct Bad {
        const char* name;
        std::string file;
        const char* message_part;
    };
    const Bad bad[] = {
        {"missing file", (dir.path() / "none.dat").string(), "No such file or directory"},
        {"short file", (dir.path() / "short.dat").string(), "holds 21 bytes; a Meas.dat record needs 22"},
        {"directory", dir.path().string(), "not a regular file"},
    };
    for (const auto& row : bad) {
        const Run r = run(dump, "'" + row.file + "'");
        check(r.status == 1, std::string(row.name) + ": exit status 1, got " + std::to_string(r.status));
        check(contains(r.output, row.message_part) && contains(r.output, row.file),
              std::string(row.name) + ": message naming the file, got: " + r.output);
    }
    const Run usage = run(dump, "");
    check(usage.status == 2 && contains(usage.output, "usage: meas_dump FILE"), "no argument: usage, got: " + usage.output);
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong number of arguments leaves this empty, which matches neither name and ends in the
    // usage message.
    const std::string which = argc == 3 ? argv[1] : "";
    if (which == "producer") check_producer(argv[2]);
    else if (which == "dump") check_dump(argv[2]);
    else {
        std::fprintf(stderr, "usage: tool_check producer|dump PROGRAM\n");
        return 2;
    }
    if (failures == 0) std::printf("tool_check %s: all checks passed\n", which.c_str());
    // The count itself is not returned because an exit status keeps only eight bits: 256 failures
    // would read as 0.
    return failures == 0 ? 0 : 1;
}
