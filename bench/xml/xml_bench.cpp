// Loads a generated 10 MB document into a tree and writes it back, with this library and two others;
// also this library's binary form against its text.
// Every heap byte of a run is counted at the C allocator, so "peak_MB" is all the load holds.
#include "bench/HeapHooks.h"
#include "bench/Paired.h"
#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>


namespace {

// Every heap byte counts, whoever allocates it (bench/HeapHooks.h reports each block, below).
std::int64_t current_bytes = 0;
// Highest value current_bytes has reached since the last peak_scope began; only heap_block_taken
// raises it.
std::int64_t peak_bytes = 0;

// Counting runs only inside a memory row's peak_scope (and never with KQ_BENCH_NO_COUNT=1): a call per
// allocation for all three libraries would weigh on the speed rows.
const bool counting_allowed = !std::getenv("KQ_BENCH_NO_COUNT");
// True only while a peak_scope is alive and counting_allowed holds; both heap hooks return early
// while it is false, so speed rows pay one branch per allocation.
bool counting = false;

// Mixed content: elements with attributes, text with entities, comments, CDATA and nesting.
const std::string& sample() {
    // Built once, on the first call, and shared by every row, so generation stays out of all
    // timings; rows that call sample() before their peak_scope keep its bytes out of the peak.
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalog>\n";
        // Items are appended until the text reaches 10 MiB, so the last item may push it past
        // that; the closing tag is added after the loop.
        for (int i = 0; s.size() < 10 * 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            s += "  <item id=\"" + n + "\" kind='part' price=\"" + std::to_string(i % 977) + ".25\">\n";
            s += "    <name>Part &amp; piece " + n + "</name>\n";
            s += "    <note>Fits &lt;model " + n + "&gt; and &quot;others&quot;</note>\n";
            // Every tenth item, starting with item 0, also gets a comment and a CDATA section, so
            // those node kinds are present throughout the document.
            if (i % 10 == 0) s += "    <!-- batch " + n + " -->\n    <raw><![CDATA[a < b && c]]></raw>\n";
            s += "    <size w=\"" + std::to_string(i % 100) + "\" h=\"7\"/>\n  </item>\n";
        }
        // The root is closed only here, so the loop may stop at any item and the document is still
        // well formed.
        return s + "</catalog>\n";
    }();
    return text;
}

// The peak above what was held when the scope began (the sample text among it).
struct peak_scope {
    // Never changed from 0, so bytes() is simply the peak reached since construction.
    std::int64_t baseline = 0;
    // Both counters restart at zero, so blocks taken before the scope, the sample text among them,
    // are not part of current_bytes or the peak.
    peak_scope() {
        counting = counting_allowed;
        current_bytes = peak_bytes = 0;
    }
    ~peak_scope() { counting = false; }
    peak_scope(const peak_scope&) = delete;
    peak_scope& operator=(const peak_scope&) = delete;
    // Usable sizes, as reported by malloc_usable_size in the hooks, so a block may count for more
    // than was asked for.
    double bytes() const { return static_cast<double>(peak_bytes - baseline); }
    double megabytes() const { return bytes() / (1024.0 * 1024.0); }
};

// Computed once with pugixml and used as the divisor of bytes_per_node for every library, so all
// libraries are divided by the same count.
std::size_t node_count() {
    static const std::size_t count = [] {
        pugi::xml_document doc;
        doc.load_buffer(sample().data(), sample().size());
        struct counter : pugi::xml_tree_walker {
            std::size_t n = 0;
            bool for_each(pugi::xml_node& node) override {
                // Each node the walker visits counts once, plus one per attribute it carries; an
                // item element with id, kind and price adds 4.
                n += 1 + static_cast<std::size_t>(std::distance(node.attributes_begin(), node.attributes_end()));
                return true;
            }
        } c;
        // traverse visits the document's descendants but not the document node itself, so the root
        // element is the first node counted.
        doc.traverse(c);
        return c.n;
    }();
    return count;
}

void report(benchmark::State& state, const peak_scope& peak) {
    // Throughput is always per byte of the text form, even for rows whose work is not a text
    // parse.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
    state.counters["peak_MB"] = peak.megabytes();
    // Divides the peak by the pugixml node count from node_count(), so a row with a 100 MB peak
    // over 2,000,000 nodes reports 52.4 bytes per node.
    state.counters["bytes_per_node"] = peak.bytes() / static_cast<double>(node_count());
}

void BM_KqLoad(benchmark::State& state) {
    const std::string& text = sample();
    // Created after sample() has returned, so the text's own bytes are not in the peak; the scope
    // covers every iteration and keeps the highest peak among them.
    peak_scope peak;
    for (auto _ : state) {
        kq::TXmlDocument doc;
        doc.ReadFromString(text);
        // The tree is freed when doc leaves scope at the end of each iteration, so this row times
        // the free as well as the parse.
        benchmark::DoNotOptimize(doc.Root());
    }
    report(state, peak);
}

void BM_KqLoadSave(benchmark::State& state) {
    const std::string& text = sample();
    peak_scope peak;
    for (auto _ : state) {
        kq::TXmlDocument doc;
        doc.ReadFromString(text);
        // Capacity is set to the text size plus 1024 bytes before writing, so the written text
        // should fit without the stream having to grow.
        kq::TXmlFastMemStream out(static_cast<std::int32_t>(text.size() + 1024));
        doc.SaveToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
    report(state, peak);
}

// The library's text save and its binary form, each on the tree of the same document loaded once.
void BM_KqSave(benchmark::State& state) {
    // Loaded once before the loop, so only the save is timed; this row has no peak_scope and
    // reports no memory counters.
    kq::TXmlDocument doc;
    doc.ReadFromString(sample());
    for (auto _ : state) {
        kq::TXmlFastMemStream out(static_cast<std::int32_t>(sample().size() + 1024));
        doc.SaveToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}

void BM_KqBinarySave(benchmark::State& state) {
    kq::TXmlDocument doc;
    doc.ReadFromString(sample());
    // Kept outside the loop so that the last iteration's binary size can be reported after it.
    std::int64_t size = 0;
    for (auto _ : state) {
        kq::TXmlFastMemStream out(static_cast<std::int32_t>(sample().size() + 1024));
        doc.SaveToBinaryStream(out);
        size = out.Size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
    // The binary form's size in MiB, to set beside the 10 MiB text it was made from.
    state.counters["binary_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}

// Rates are given per byte of the text form, so they compare with the text load directly. Freeing the
// tree costs the same after either load; the "Build" rows leave it out of the time to show the loads alone.
enum class freeing { timed, untimed };

// Free picks at compile time whether freeing the tree counts in the time; Load fills the empty
// document it is given.
template <freeing Free, class Load>
void load_rows(benchmark::State& state, Load&& load) {
    peak_scope peak;
    for (auto _ : state) {
        auto doc = std::make_unique<kq::TXmlDocument>();
        load(*doc);
        benchmark::DoNotOptimize(doc->Root());
        // With untimed freeing the clock stops only around the reset, so the free still happens
        // each iteration but is left out of the time.
        if (Free == freeing::untimed) state.PauseTiming();
        doc.reset();
        if (Free == freeing::untimed) state.ResumeTiming();
    }
    report(state, peak);
}

kq::TXmlFastMemStream& binary_sample() {
    // Static, so the binary form is made once and shared by every binary row; its starting
    // capacity is the text's size.
    static kq::TXmlFastMemStream binary(static_cast<std::int32_t>(sample().size()));
    // Only an empty stream is filled, so the document is converted on the first call alone.
    if (binary.Size() == 0) {
        kq::TXmlDocument doc;
        doc.ReadFromString(sample());
        doc.SaveToBinaryStream(binary);
    }
    return binary;
}

template <freeing Free>
void BM_KqBinaryLoad(benchmark::State& state) {
    // The stream is shared, so each load must rewind it first; without SetPosition(0) the second
    // load would start at its end.
    kq::TXmlFastMemStream& binary = binary_sample();
    load_rows<Free>(state, [&](kq::TXmlDocument& doc) {
        // Rewinding sits inside the load callable, so it is timed with the load.
        binary.SetPosition(0);
        doc.LoadFromBinaryStream(binary);
    });
}

template <freeing Free>
void BM_KqTextLoad(benchmark::State& state) {
    // The same load_rows as the binary rows, so both text and binary figures are taken the same
    // way.
    load_rows<Free>(state, [&](kq::TXmlDocument& doc) { doc.ReadFromString(sample()); });
}

void BM_Libxml2Load(benchmark::State& state) {
    const std::string& text = sample();
    peak_scope peak;
    for (auto _ : state) {
        // The options argument is 0, so libxml2 keeps its default parsing behaviour; the name is
        // only a label for the document.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
        benchmark::DoNotOptimize(doc);
        // Freed inside the loop, so this row times the free like BM_KqLoad.
        xmlFreeDoc(doc);
    }
    report(state, peak);
}

void BM_Libxml2LoadSave(benchmark::State& state) {
    const std::string& text = sample();
    peak_scope peak;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
        xmlChar* out = nullptr;
        int size = 0;
        // The whole tree is serialised into one buffer libxml2 allocates; size receives its
        // length.
        xmlDocDumpMemory(doc, &out, &size);
        benchmark::DoNotOptimize(size);
        // The buffer comes from libxml2's allocator, so it goes back through xmlFree, then the
        // tree is freed.
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    report(state, peak);
}

void BM_PugiLoad(benchmark::State& state) {
    const std::string& text = sample();
    peak_scope peak;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(doc.first_child());
    }
    report(state, peak);
}

void BM_PugiLoadSave(benchmark::State& state) {
    const std::string& text = sample();
    peak_scope peak;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        // Collects pugixml's output in one string, standing in for the memory stream the other
        // libraries write to.
        struct sink : pugi::xml_writer {
            std::string out;
            void write(const void* data, std::size_t size) override {
                out.append(static_cast<const char*>(data), size);
            }
        } s;
        // format_raw writes no indentation or line breaks of its own, and the empty indent string
        // is unused by it.
        doc.save(s, "", pugi::format_raw);
        benchmark::DoNotOptimize(s.out.size());
    }
    report(state, peak);
}

// --- Ratios: both sides alternate in one loop (bench/Paired.h), after their trees were compared

// What a tree holds, the same whichever library read it: elements, attributes (name and value) and the
// texts that are not only white space (CDATA as text), in document order, folded into a hash.
struct digest {
    // Counts are compared as well as the hash, so require_same can report which kind of node
    // differs.
    std::size_t elements = 0, attributes = 0, texts = 0;
    // Each byte of input updates the hash by xor then multiply, so the same sequence of parts
    // always gives the same value whichever library produced it.
    std::uint64_t hash = 1469598103934665603u;
    void add(char kind, std::string_view a, std::string_view b = {}) {
        // A NUL byte separates a from b, so an attribute named "ab" with value "c" hashes
        // differently from one named "a" with value "bc"; the kind byte keeps an element name
        // apart from a text of the same letters.
        for (const std::string_view part : {std::string_view(&kind, 1), a, std::string_view("\0", 1), b})
            for (const char c : part)
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    void text(std::string_view t) {
        // Texts of only spaces, tabs, CR or LF are skipped, so indentation that one library keeps
        // and another drops does not change the digest.
        if (t.find_first_not_of(" \t\r\n") == std::string_view::npos)
            return;
        ++texts;
        add('T', t);
    }
    // Defaulted, so two digests are equal only when all three counts and the hash match.
    bool operator==(const digest&) const = default;
};

void walk(const kq::TXmlNode& node, digest& d) {
    // Attributes are child nodes here and are hashed at their place among the children, so the
    // digest matches another library's only if those come before the element's other children as
    // well.
    for (int i = 0; i < node.NodeCount(); ++i) {
        const kq::TXmlNode& child = *node.Nodes(i);
        switch (child.ElementType()) {
        case kq::xeElement:
            ++d.elements;
            d.add('E', child.Name());
            walk(child, d);
            d.add('/', {});
            break;
        // Name and value go into one add call, so the NUL separator falls between them.
        case kq::xeAttribute:
            ++d.attributes;
            d.add('A', child.Name(), child.Value());
            break;
        case kq::xeCharData:
        case kq::xeCData:
            d.text(child.Value());
            break;
        default:
            break;
        }
    }
}

digest digest_of(const kq::TXmlDocument& doc) {
    digest d;
    // The walk only visits children, so the root element is counted and hashed here, with its
    // closing '/' after the walk.
    ++d.elements;
    d.add('E', doc.Root()->Name());
    // Same order as the other walks: 'E' name, attributes, children, then '/'.
    walk(*doc.Root(), d);
    d.add('/', {});
    return d;
}

void walk(const xmlNode* node, digest& d) {
    // Starts at the node it is given and walks its siblings, so it is called with the root
    // element, unlike the tree-walk above.
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            ++d.elements;
            d.add('E', reinterpret_cast<const char*>(node->name));
            for (const xmlAttr* a = node->properties; a; a = a->next) {
                ++d.attributes;
                // With inLine set to 1 the value comes back as one string with entities replaced,
                // e.g. "&amp;" as "&", which matches the other libraries' values.
                xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
                d.add('A', reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(value));
                xmlFree(value);
            }
            // Children are walked after the element's attributes and before its closing '/'.
            walk(node->children, d);
            d.add('/', {});
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            d.text(reinterpret_cast<const char*>(node->content));
        }
    }
}

void walk(const pugi::xml_node& node, digest& d) {
    // Called with the document, whose children include the root element, so the root is counted
    // through this loop.
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            ++d.elements;
            d.add('E', child.name());
            for (const pugi::xml_attribute a : child.attributes()) {
                ++d.attributes;
                d.add('A', a.name(), a.value());
            }
            walk(child, d);
            d.add('/', {});
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            d.text(child.value());
        }
    }
}

void require_same(const digest& ours, const digest& peer, const char* what) {
    if (ours == peer)
        return;
    // The counts are printed so the differing kind shows; the hash alone would only say that
    // something differs.
    std::fprintf(stderr, "%s: trees differ (elements %zu / %zu, attributes %zu / %zu, texts %zu / %zu)\n", what,
                 ours.elements, peer.elements, ours.attributes, peer.attributes, ours.texts, peer.texts);
    // Ends the whole program with exit code 1, so no timing is reported for trees that differ.
    std::exit(1);
}

// Loads the sample freshly each call, outside any timed region.
digest our_digest() {
    kq::TXmlDocument doc;
    doc.ReadFromString(sample());
    return digest_of(doc);
}

// A load with its tree freed, each side; the rate is per byte of the text.
void BM_LoadRatio_libxml2(benchmark::State& state) {
    const std::string& text = sample();
    {
        // The trees are compared first, in their own block, so that the check's documents are
        // freed before any timing starts.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
        digest d;
        walk(xmlDocGetRootElement(doc), d);
        xmlFreeDoc(doc);
        require_same(our_digest(), d, "libxml2");
    }
    // The first callable is empty, so no setup runs between loads; the next two callables are ours
    // and the peer's load, each freeing its tree.
    kq::bench::paired(
        state, [] {},
        [&] {
            kq::TXmlDocument doc;
            doc.ReadFromString(text);
            benchmark::DoNotOptimize(doc.Root());
        },
        [&] {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        });
    // Bytes per microsecond equal 10^6 bytes per second; dividing by 1.048576 gives MiB/s, e.g.
    // 10,485,760 bytes in 10,000 us gives 1048.576 / 1.048576 = 1000 MiB/s.
    state.counters["ours_MB_s"] = static_cast<double>(text.size()) / state.counters["ours_us"] / 1.048576;
    state.counters["peer_MB_s"] = static_cast<double>(text.size()) / state.counters["peer_us"] / 1.048576;
}

void BM_LoadRatio_pugixml(benchmark::State& state) {
    const std::string& text = sample();
    {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        digest d;
        walk(doc, d);
        require_same(our_digest(), d, "pugixml");
    }
    // Same pairing as the libxml2 row; the pugixml document is freed at the end of its lambda.
    kq::bench::paired(
        state, [] {},
        [&] {
            kq::TXmlDocument doc;
            doc.ReadFromString(text);
            benchmark::DoNotOptimize(doc.Root());
        },
        [&] {
            pugi::xml_document doc;
            doc.load_buffer(text.data(), text.size());
            benchmark::DoNotOptimize(doc.first_child());
        });
    state.counters["ours_MB_s"] = static_cast<double>(text.size()) / state.counters["ours_us"] / 1.048576;
    state.counters["peer_MB_s"] = static_cast<double>(text.size()) / state.counters["peer_us"] / 1.048576;
}

// The binary form against the text, each loaded and freed, alternating in one loop; the building and
// the freeing are timed apart as well, since freeing a tree costs both forms alike and bounds the ratio.
void BM_BinaryTextRatio(benchmark::State& state) {
    kq::TXmlFastMemStream& binary = binary_sample();
    {
        // Both documents load the same text, one through the binary form, so a mismatch stops the
        // run before timing.
        kq::TXmlDocument text_doc, binary_doc;
        text_doc.ReadFromString(sample());
        binary.SetPosition(0);
        binary_doc.LoadFromBinaryStream(binary);
        require_same(digest_of(binary_doc), digest_of(text_doc), "binary against text");
    }
    using clock_type = kq::bench::clock_type;
    // Index 0 holds the binary side and 1 the text side, for both build and free.
    clock_type::duration build[2]{}, free[2]{}; // 0: binary, 1: text
    const auto run = [&](int side) {
        // start is taken before the document is allocated, so the allocation counts as part of the
        // build.
        const auto start = clock_type::now();
        auto doc = std::make_unique<kq::TXmlDocument>();
        if (side == 0) {
            binary.SetPosition(0);
            doc->LoadFromBinaryStream(binary);
        } else {
            doc->ReadFromString(sample());
        }
        benchmark::DoNotOptimize(doc->Root());
        const auto built = clock_type::now();
        doc.reset();
        // ClobberMemory keeps the compiler from moving the tree's release past the end timestamp.
        benchmark::ClobberMemory();
        const auto end = clock_type::now();
        build[side] += built - start;
        free[side] += end - built;
    };
    // The side that goes first swaps every iteration, so neither side always runs on a cache the
    // other has just warmed.
    bool binary_first = true;
    for (auto _ : state) {
        run(binary_first ? 0 : 1);
        run(binary_first ? 1 : 0);
        binary_first = !binary_first;
    }
    // Per-iteration milliseconds: each iteration ran each side once, so dividing by the iteration
    // count gives one load of one side.
    const auto ms = [&](clock_type::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    // Below 1 means the binary form is faster in total; e.g. binary build 20 and free 10 ms
    // against text build 80 and free 10 ms gives 30 / 90 = 0.33.
    state.counters["ratio"] = (ms(build[0]) + ms(free[0])) / (ms(build[1]) + ms(free[1]));
    // Build time only; with the numbers above it is 20 / 80 = 0.25, lower than the total ratio
    // since the shared free time is left out.
    state.counters["build_ratio"] = ms(build[0]) / ms(build[1]);
    state.counters["binary_build_ms"] = ms(build[0]);
    state.counters["binary_free_ms"] = ms(free[0]);
    state.counters["text_build_ms"] = ms(build[1]);
    state.counters["text_free_ms"] = ms(free[1]);
}

// --- A 50 MB settings file, loaded from disk and held, side by side with libxml2's tree parser

// The skin settings' layout, written readable (tabs and CR LF): Form blocks of integer fields and a
// picture name, each value its own text.
const std::string& settings_file() {
    // Built, written and named once on the first call; later calls return the same path without
    // touching the file.
    static const std::string name = [] {
        static constexpr const char* fields[] = {"Style",       "DefaultSkinOrder", "GradientHeight", "HitTestWidth",
                                                 "TitleHeight", "TitlerColor",      "Color",          "FramWidth",
                                                 "Hue",         "Saturation",       "Brightness"};
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SkinRes>\r\n\t<Config>\r\n\t\t<Custom>\r\n";
        // Form blocks are appended until the text reaches 50 MiB, so the file may end a little
        // past that.
        for (int i = 0; s.size() < 50 * 1024 * 1024; ++i) {
            s += "\t\t\t<Form>\r\n\t\t\t\t<FormBg>skin\\bg" + std::to_string(i) + ".png</FormBg>\r\n";
            // k counts the fields, so each field of a block gets its own value: block 1, field 2
            // gives (7 + 262) % 100000 = 269.
            int k = 0;
            for (const char* f : fields)
                s += std::string("\t\t\t\t<") + f + ">" + std::to_string((i * 7 + k++ * 131) % 100000) + "</" + f + ">\r\n";
            s += "\t\t\t</Form>\r\n";
        }
        s += "\t\t</Custom>\r\n\t</Config>\r\n</SkinRes>\r\n";
        // A fixed path, so each run writes over the file the previous run left.
        const std::string path = "/tmp/kq_xml_bench_settings.xml";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // Any failing step, opening, a short write or closing, ends the program with exit code 1
        // rather than timing a partial file.
        if (!f || std::fwrite(s.data(), 1, s.size(), f) != s.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        return path;
    }();
    return name;
}

// Peak heap bytes while loading the file and holding its tree, and the load time, for each library.
void BM_SettingsLoadMemory(benchmark::State& state) {
    // Without counting both peaks would stay zero and peak_ratio would divide zero by zero, so the
    // row is skipped with an error.
    if (!counting_allowed) {
        state.SkipWithError("needs allocation counting (run without KQ_BENCH_NO_COUNT)");
        return;
    }
    const kq::String name = kq::utf8_to_string(settings_file());
    double ours_peak = 0, peer_peak = 0;
    kq::bench::clock_type::duration ours_time{}, peer_time{};
    bool ours_first = true;
    const auto ours = [&] {
        const auto start = kq::bench::clock_type::now();
        // A fresh scope per load, so each peak starts from zero and covers only that load and the
        // tree it holds.
        peak_scope peak;
        {
            kq::TXmlDocument doc;
            doc.LoadFromFile(name);
            benchmark::DoNotOptimize(doc.Root()->FindNode("Config"));
            // The peak is read while the tree is still held, before it is freed at the closing
            // brace; the largest over all passes is kept.
            ours_peak = std::max(ours_peak, peak.bytes());
        }
        // The time includes freeing the tree, since it is taken after the block ends.
        ours_time += kq::bench::clock_type::now() - start;
    };
    const auto peer = [&] {
        const auto start = kq::bench::clock_type::now();
        peak_scope peak;
        {
            // libxml2 reads the file by path itself, so both sides include reading from disk.
            xmlDocPtr doc = xmlReadFile(settings_file().c_str(), nullptr, 0);
            benchmark::DoNotOptimize(xmlDocGetRootElement(doc));
            peer_peak = std::max(peer_peak, peak.bytes());
            xmlFreeDoc(doc);
        }
        peer_time += kq::bench::clock_type::now() - start;
    };
    // Registered with two iterations, so each side runs first once.
    for (auto _ : state) {
        if (ours_first) {
            ours();
            peer();
        } else {
            peer();
            ours();
        }
        ours_first = !ours_first;
    }
    // Time counters are per pass of one side, i.e. total time over the iteration count.
    const double passes = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(settings_file())) / (1024.0 * 1024.0);
    state.counters["ours_peak_MB"] = ours_peak / (1024.0 * 1024.0);
    state.counters["peer_peak_MB"] = peer_peak / (1024.0 * 1024.0);
    // Above 1 means this library's load held more heap at its peak than libxml2's.
    state.counters["peak_ratio"] = ours_peak / peer_peak;
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours_time).count() / passes;
    state.counters["peer_ms"] = std::chrono::duration<double, std::milli>(peer_time).count() / passes;
}

} // namespace

// Every block adds its usable size while counting; the peak only ever rises here.
void kq::bench::heap_block_taken(void* block) {
    if (!counting) return;
    // malloc_usable_size may be larger than the size asked for, so the figures are the allocator's
    // real holdings.
    current_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    if (current_bytes > peak_bytes) peak_bytes = current_bytes;
}

// Subtracts the same usable size the block added when taken, so a block taken and given back
// inside one scope nets to zero.
void kq::bench::heap_block_given_back(void* block) {
    if (counting) current_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
}

// The ratio rows are registered first, in the order they appear above.
BENCHMARK(BM_LoadRatio_libxml2)->Unit(benchmark::kMillisecond)->KQ_SPREAD;
BENCHMARK(BM_LoadRatio_pugixml)->Unit(benchmark::kMillisecond)->KQ_SPREAD;
BENCHMARK(BM_BinaryTextRatio)->Unit(benchmark::kMillisecond)->KQ_SPREAD;
// Exactly two iterations, so each library is loaded first once.
BENCHMARK(BM_SettingsLoadMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->KQ_SPREAD;
BENCHMARK(BM_KqLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoad)->Unit(benchmark::kMillisecond);
// Name gives the template instance a plain row name; this timed-free binary load pairs with
// BM_KqLoad.
BENCHMARK(BM_KqBinaryLoad<freeing::timed>)->Name("BM_KqBinaryLoad")->Unit(benchmark::kMillisecond);
// The text load with freeing left out of the time, reported as BM_KqLoadBuild beside
// BM_KqBinaryLoadBuild.
BENCHMARK(BM_KqTextLoad<freeing::untimed>)->Name("BM_KqLoadBuild")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KqBinaryLoad<freeing::untimed>)->Name("BM_KqBinaryLoadBuild")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KqSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KqBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KqLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2LoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
