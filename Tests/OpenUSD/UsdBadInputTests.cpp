// Damaged, hostile and unsupported input: each is refused with a clear error, never a crash.
#include "UsdTestSupport.h"

#include "Sdf/LayerReaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	// The text source for the binary cases too: Crate turns it into a binary layer. TruncatedText
	// keeps its first 180 characters, which ends the text inside the counts array, so shortening
	// the lines before it moves the cut.
	const char* const SmallScene = R"(#usda 1.0
(
    defaultPrim = "World"
)
def Xform "World" ( customData = { dictionary d = { string s = "x" } } )
{
    int[] counts = [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3]
    float[] values = [0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
    rel material:binding = </World/Mat>
    def Material "Mat" {}
}
)";

	// TocEntry is the offset of the section's entry in the table of contents, not of its data. A
	// case needs it to change the recorded size, which sits 24 bytes into the entry.
	struct FSection
	{
		uint64_t Start = 0;
		uint64_t Size = 0;
		size_t TocEntry = 0;
	};

	// Bytes 16 to 23 of a binary layer give the offset of the table of contents. The table starts
	// with an eight-byte count followed by entries of 32 bytes: the name in the first 16, then
	// start and size. The values are copied out with memcpy because they need not be aligned.
	FSection FindSection(const std::string& Crate, const std::string& Name)
	{
		uint64_t Toc = 0, Count = 0;
		std::memcpy(&Toc, Crate.data() + 16, 8);
		std::memcpy(&Count, Crate.data() + Toc, 8);
		for (uint64_t Index = 0; Index < Count; ++Index)
		{
			// Entry 0 lies 8 bytes into the table, after the count, and entry 1 lies 40 bytes in.
			const size_t At = size_t(Toc + 8 + Index * 32);
			if (Name == std::string(Crate.data() + At))
			{
				FSection Section;
				std::memcpy(&Section.Start, Crate.data() + At + 16, 8);
				std::memcpy(&Section.Size, Crate.data() + At + 24, 8);
				Section.TocEntry = At;
				return Section;
			}
		}
		// An unknown name gives all zeros, and a patch at offset 0 would hit the file's header
		// instead of a section. Cases must therefore name sections the layer has.
		return FSection();
	}

	// Overwrites sizeof(T) bytes in a copy, so the type of Value decides how wide the change is.
	// That is why callers spell it out, as in uint8_t(99) for one version byte or uint64_t(1) <<
	// 40 for a count. The offset plus that width must stay within the bytes.
	template <class T>
	std::string Patched(std::string Bytes, size_t At, T Value)
	{
		std::memcpy(Bytes.data() + At, &Value, sizeof(T));
		return Bytes;
	}

	// Built anew on each call. Cases that look up a section keep the result in a variable, so the
	// offset and the patch refer to the same bytes.
	std::string Crate()
	{
		return UsdTestWriter::TextToCrate(SmallScene);
	}

	std::string Package(std::vector<UsdTestWriter::FZipEntry> Entries, UsdTestWriter::FZipOptions Options = {})
	{
		return UsdTestWriter::WriteZip(Entries, Options);
	}

	// Bytes is a function, so an input is built when its test runs and not while the table is set
	// up at program start. FileName is also looked for in the error text, and Error may list
	// alternatives separated by a bar.
	struct FBadCase
	{
		const char* Name;
		const char* FileName;
		std::function<std::string()> Bytes;
		const char* Error;
	};

	std::string Deep(int Levels)
	{
		// Each level opens one dictionary inside the last, and customData opens one more, so
		// Levels + 1 braces close them. Deep(2) ends its metadata in three.
		std::string Text = "#usda 1.0\ndef \"A\" ( customData = { ";
		for (int I = 0; I < Levels; ++I)
		{
			Text += "dictionary d = { ";
		}
		return Text + std::string(size_t(Levels) + 1, '}') + " ) {}\n";
	}

	// Section cases overwrite the count at a section's start, except STRINGS, which changes the
	// first index after it. Package cases count back from the end, where a zip end record without
	// a comment takes 22 bytes: the directory offset is 6 from the end, the two entry counts 12
	// and 14. Central + 42 is the local header offset within a directory entry. The random bytes
	// use a fixed seed, so each run gets the same ones.
	const FBadCase BadCases[] = {
		{"RandomBytes", "noise.usd", [] { std::mt19937 Random(7); std::string B(4096, '\0'); for (char& C : B) C = char(Random()); return B; }, "not a USD layer"},
		{"EmptyFile", "empty.usda", [] { return std::string(); }, "not a USD layer"},
		{"TruncatedText", "cut.usda", [] { return std::string(SmallScene).substr(0, 180); }, "line "},
		{"UnknownValueType", "type.usda", [] { return std::string("#usda 1.0\ndef \"A\" { float7 x = 1 }\n"); }, "unknown value type 'float7'"},
		{"WrongTextVersion", "v.usda", [] { return std::string("#usda 9.0\n"); }, "unsupported text layer version"},
		{"DeepNesting", "deep.usda", [] { return Deep(500); }, "nesting is deeper than"},
		{"MetadataNamingASyntaxField", "field.usda", [] { return std::string("#usda 1.0\ndef Xform \"A\" ( specifier = \"x\" ) {}\n"); }, "'specifier' is set by the layer's syntax"},
		{"AttributeRetyped", "retyped.usda", [] { return std::string("#usda 1.0\ndef \"A\" {\n float a = 1\n double a.connect = </B>\n}\n"); }, "/A.a is declared both as float and as double"},
		{"NumberOutOfRange", "int.usda", [] { return std::string("#usda 1.0\ndef \"A\" { int x = 99999999999 }\n"); }, "whole number"},
		{"CrateHeaderCut", "cut.usdc", [] { return Crate().substr(0, 40); }, "header is cut short"},
		{"CrateVersionUnknown", "ver.usdc", [] { return Patched(Crate(), 9, uint8_t(99)); }, "is not supported"},
		{"CrateTocPastEnd", "toc.usdc", [] { return Patched(Crate(), 16, uint64_t(1) << 40); }, "table of contents lies past the end"},
		{"CrateTruncated", "trunc.usdc", [] { const std::string C = Crate(); return C.substr(0, C.size() * 3 / 5); }, "past the end"},
		{"CrateSectionPastEnd", "sect.usdc", [] { const std::string C = Crate(); return Patched(C, FindSection(C, "PATHS").TocEntry + 24, uint64_t(1) << 32); }, "PATHS section lies past the end"},
		{"CrateHugeTokenCount", "tokens.usdc", [] { const std::string C = Crate(); return Patched(C, size_t(FindSection(C, "TOKENS").Start), uint64_t(1) << 40); }, "TOKENS section declares"},
		// A few bytes that declare millions of paths the tree never encodes would cost half a gigabyte.
		{"CratePathsNeverEncoded", "paths.usdc", [] { const std::string C = Crate(); return Patched(C, size_t(FindSection(C, "PATHS").Start), uint64_t(1) << 24); }, "declares more paths than it encodes"},
		{"CrateHugeSpecCount", "specs.usdc", [] { const std::string C = Crate(); return Patched(C, size_t(FindSection(C, "SPECS").Start), uint64_t(1) << 33); }, "SPECS section declares too many"},
		{"CrateFieldCountTooLarge", "fields.usdc", [] { const std::string C = Crate(); return Patched(C, size_t(FindSection(C, "FIELDS").Start), uint64_t(50000)); }, "compressed"},
		{"CrateStringNamesNoToken", "strings.usdc", [] { const std::string C = Crate(); return Patched(C, size_t(FindSection(C, "STRINGS").Start + 8), uint32_t(1u << 30)); }, "names a token that does not exist"},
		{"PackageWithoutEndRecord", "cut.usdz", [] { const std::string Z = Package({{"a.usdc", Crate()}}); return Z.substr(0, Z.size() - 10); }, "no zip end record"},
		{"PackageCompressedEntry", "deflated.usdz", [] { UsdTestWriter::FZipOptions O; O.bMarkCompressed = true; return Package({{"a.usdc", Crate()}}, O); }, "is compressed; package entries must be stored"},
		{"PackageChecksumMismatch", "crc.usdz", [] { std::string Z = Package({{"a.usdc", Crate()}}); Z[200] ^= 0x55; return Z; }, "checksum mismatch"},
		{"PackageEntryLeavesFolder", "evil.usdz", [] { return Package({{"../evil.usda", SmallScene}}); }, "is not a plain relative path"},
		{"PackageAbsoluteEntry", "abs.usdz", [] { return Package({{"/etc/evil.usda", SmallScene}}); }, "is not a plain relative path"},
		{"PackageDirectoryPastEnd", "cd.usdz", [] { std::string Z = Package({{"a.usdc", Crate()}}); return Patched(Z, Z.size() - 6, uint32_t(0x7fffffff)); }, "central directory lies past the end"},
		{"PackageLocalHeaderMissing", "lh.usdz", [] { std::string Z = Package({{"a.usdc", Crate()}}); const size_t Central = Z.rfind(std::string("PK\x01\x02", 4)); return Patched(Z, Central + 42, uint32_t(7)); }, "no local header"},
		{"PackageHugeEntryCount", "count.usdz", [] { std::string Z = Package({{"a.usdc", Crate()}}); return Patched(Patched(Z, Z.size() - 12, uint16_t(0xfffe)), Z.size() - 14, uint16_t(0xfffe)); }, "more than 16384 entries"},
		{"PackageRootNotALayer", "png.usdz", [] { return Package({{"a.png", "\x89PNG"}, {"b.usda", SmallScene}}); }, "the first entry of the package, a.png"},
		{"PackageEmpty", "none.usdz", [] { return Package({}); }, "zip end record|empty"},
		{"PackageInsidePackage", "nested.usdz", [] { return Package({{"inner.usdz", Package({{"a.usdc", Crate()}})}}); }, "a package inside a package"},
	};

	class UsdBadInput : public ::testing::TestWithParam<FBadCase>
	{
	};

	TEST_P(UsdBadInput, IsRefusedWithAClearError)
	{
		const FBadCase& Case = GetParam();
		FUsdScratch Scratch;
		const std::string Path = Scratch.Write(Case.FileName, Case.Bytes());
		// Gathers errors posted from here on, so it has to exist before the stage is opened.
		TfErrorMark Mark;
		EXPECT_FALSE(UsdStage::Open(Path));
		const std::string Errors = Mark.GetAllCommentary();
		bool bMatched = false;
		std::string Alternatives = Case.Error;
		// Tries the alternatives between bars one after another. For "zip end record|empty" the
		// pieces are characters 0 to 13 and 15 to 19; Start then becomes 21, past the size of 20,
		// and the loop ends.
		for (size_t Start = 0; Start <= Alternatives.size();)
		{
			size_t End = Alternatives.find('|', Start);
			// Past the last bar End becomes the size, so Start moves beyond it. Left at npos, End
			// + 1 would wrap round to 0 and the loop would never finish.
			End = End == std::string::npos ? Alternatives.size() : End;
			bMatched = bMatched || Errors.find(Alternatives.substr(Start, End - Start)) != std::string::npos;
			Start = End + 1;
		}
		EXPECT_TRUE(bMatched) << "expected '" << Case.Error << "' in: " << Errors;
		EXPECT_NE(Errors.find(Case.FileName), std::string::npos) << "the error names the file: " << Errors;
	}

	// GoogleTest builds test names from these, so each Name must be unique and made of letters,
	// digits or underscores.
	INSTANTIATE_TEST_SUITE_P(Inputs, UsdBadInput, ::testing::ValuesIn(BadCases),
		[](const ::testing::TestParamInfo<FBadCase>& Info) { return std::string(Info.param.Name); });

	// The first entry is the package's root layer, the one that is opened. An entry's text may
	// contain $DIR, which the test replaces with the scratch folder's path.
	struct FCompositionCase
	{
		const char* Name;
		std::vector<UsdTestWriter::FZipEntry> Entries;
		const char* Error;
	};

	class UsdUnsupportedComposition : public ::testing::TestWithParam<FCompositionCase>
	{
	};

	TEST_P(UsdUnsupportedComposition, IsRefusedRatherThanHalfRead)
	{
		const FCompositionCase& Case = GetParam();
		FUsdScratch Scratch;
		// A real layer next to the package. The references that point at it would find a file, so
		// their refusal has to come from leaving the package and not from a missing target.
		Scratch.Write("other.usda", "#usda 1.0\ndef \"Outside\" {}\n");
		// The parameter is const and shared, so the folder's path is filled into a copy.
		std::vector<UsdTestWriter::FZipEntry> Entries = Case.Entries;
		for (UsdTestWriter::FZipEntry& Entry : Entries)
		{
			const size_t Marker = Entry.Data.find("$DIR");
			if (Marker != std::string::npos)
			{
				// Replaces the four characters of $DIR, and only the first one in an entry. The
				// path is known only once the scratch folder exists, so it cannot be written in
				// the table.
				Entry.Data.replace(Marker, 4, Scratch.PathOf(""));
			}
		}
		TfErrorMark Mark;
		EXPECT_FALSE(UsdStage::Open(Scratch.Write("scene.usdz", UsdTestWriter::WriteZip(Entries))));
		EXPECT_NE(Mark.GetAllCommentary().find(Case.Error), std::string::npos) << Mark.GetAllCommentary();
	}

	// Both kinds of cycle must end in an error instead of endless recursion: the references by a
	// depth limit, the sublayers by recognising a layer already in the chain. Reading /dev/zero
	// would never reach an end, so that sublayer has to be refused by its path. The inner package
	// is really among the entries and is still refused as lying outside.
	INSTANTIATE_TEST_SUITE_P(Arcs, UsdUnsupportedComposition,
		::testing::Values(
			FCompositionCase{"Inherits", {{"a.usda", "#usda 1.0\nclass \"C\" {}\ndef \"A\" ( inherits = </C> ) {}\n"}}, "uses inherits"},
			FCompositionCase{"Specializes", {{"a.usda", "#usda 1.0\ndef \"C\" {}\ndef \"A\" ( specializes = </C> ) {}\n"}}, "uses specializes"},
			FCompositionCase{"ReferenceClimbsOut", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = @../other.usda@ ) {}\n"}}, "is outside its package"},
			FCompositionCase{"ReferenceAbsolute", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = @$DIRother.usda@</Outside> ) {}\n"}}, "is outside its package"},
			FCompositionCase{"SublayerDevice", {{"a.usda", "#usda 1.0\n( subLayers = [@/dev/zero@] )\n"}}, "is outside its package"},
			FCompositionCase{"ReferenceMissingLayer", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = @none.usda@ ) {}\n"}}, "does not exist"},
			FCompositionCase{"ReferenceMissingPrim", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = </Nowhere> ) {}\n"}}, "names a prim that does not exist"},
			FCompositionCase{"ReferenceWithoutDefaultPrim", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = @b.usda@ ) {}\n"}, {"b.usda", "#usda 1.0\ndef \"B\" {}\n"}}, "without a default prim"},
			FCompositionCase{"ReferenceCycle", {{"a.usda", "#usda 1.0\ndef \"A\" ( references = </B> ) {}\ndef \"B\" ( references = </A> ) {}\n"}}, "nest deeper than"},
			FCompositionCase{"SublayerCycle", {{"a.usda", "#usda 1.0\n( subLayers = [@b.usda@] )\n"}, {"b.usda", "#usda 1.0\n( subLayers = [@a.usda@] )\n"}}, "is its own sublayer"},
			FCompositionCase{"NestedPackageLayer", {{"a.usda", "#usda 1.0\n( subLayers = [@inner.usdz@] )\n"}, {"inner.usdz", "PK"}}, "is outside its package"}),
		[](const ::testing::TestParamInfo<FCompositionCase>& Info) { return std::string(Info.param.Name); });

	TEST(UsdBadInputTolerance, MisalignedPackageEntriesAreStillRead)
	{
		FUsdScratch Scratch;
		UsdTestWriter::FZipOptions Options;
		// The usdz format asks for entry data to start at multiples of 64 bytes. Here the writer
		// skips that, and the reader is expected to cope.
		Options.bAlign = false;
		TfErrorMark Mark;
		UsdStageRefPtr Stage = UsdStage::Open(Scratch.Write("loose.usdz", UsdTestWriter::WriteZip({{"a.usdc", Crate()}}, Options)));
		ASSERT_TRUE(Stage) << Mark.GetAllCommentary();
		// Finding a prim by path shows that the entry's content was read, not merely that the
		// package opened.
		EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Mat")));
	}

	// Every byte of a small binary layer and package changed in turn: each read either works or
	// fails with an error, and never crashes (the sanitizer build checks memory on the way).
	TEST(UsdBadInputTolerance, EveryDamagedByteIsReadOrRefused)
	{
		const std::string Layer = Crate();
		const std::string Zip = UsdTestWriter::WriteZip({{"a.usdc", Layer}});
		size_t Refused = 0;
		for (size_t At = 0; At < Layer.size(); ++At)
		{
			// Inverts the whole byte, then only its top bit, then only its lowest: 0x03 becomes
			// 0xFC, 0x83 and 0x02. Large jumps and off-by-one changes of counts and offsets are
			// both tried.
			for (const unsigned char Flip : {0xffu, 0x80u, 0x01u})
			{
				// A new copy for each try keeps the damage to one byte, and a new layer below
				// keeps what a failed read left behind out of the next.
				std::string Damaged = Layer;
				Damaged[At] = char(static_cast<unsigned char>(Damaged[At]) ^ Flip);
				SdfLayerRefPtr Parsed = SdfLayer::CreateAnonymous();
				std::string Error;
				if (!Sdf_ReadCrateLayer(Damaged, *Parsed, &Error))
				{
					EXPECT_FALSE(Error.empty());
					++Refused;
				}
			}
		}
		// There are three tries to a byte, so this asks for more than a sixth of them to be
		// refused. It guards against a reader that accepts nearly anything.
		EXPECT_GT(Refused, Layer.size() / 2);
		FUsdScratch Scratch;
		// Takes one byte in seven, since each try writes a file and opens a whole stage, where the
		// loop above reads from memory.
		for (size_t At = 0; At < Zip.size(); At += 7)
		{
			std::string Damaged = Zip;
			Damaged[At] = char(~Damaged[At]);
			// Made inside the loop, so an error from an earlier byte cannot count for this one.
			TfErrorMark Mark;
			// The stage is a temporary that goes away with the condition, so none is held when the
			// next round writes the same file name again.
			if (!UsdStage::Open(Scratch.Write("damaged.usdz", Damaged)))
			{
				EXPECT_FALSE(Mark.IsClean()) << "a refused package posts an error (byte " << At << ")";
			}
		}
	}

	TEST(UsdBadInputTolerance, CompressedCountsCannotOutgrowTheirInput)
	{
		// A field count of a billion backed by a few compressed bytes is refused before any allocation.
		const std::string C = Crate();
		const FSection Fields = FindSection(C, "FIELDS");
		SdfLayerRefPtr Parsed = SdfLayer::CreateAnonymous();
		std::string Error;
		// The section's first eight bytes are the field count, here replaced by 1073741824 while
		// the compressed data behind it stays as it was. The reader must notice the mismatch from
		// the input's size and also say why it refused.
		EXPECT_FALSE(Sdf_ReadCrateLayer(Patched(C, size_t(Fields.Start), uint64_t(1) << 30), *Parsed, &Error));
		EXPECT_FALSE(Error.empty());
	}
}
