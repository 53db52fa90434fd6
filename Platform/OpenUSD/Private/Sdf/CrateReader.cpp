/*
 * Reads a whole binary layer from memory and adds its specs and their fields to an SdfLayer. The
 * header leads to a table of contents, whose sections are loaded into tables of tokens, strings,
 * fields, field sets and paths; the specs come last and tie those tables together by index. Field
 * values stay packed as 64-bit representations until a spec needs them, when Unpack decodes them,
 * recursing for nested values. Limits on decoded bytes, value reads and nesting depth are shared
 * by the whole read, and the first failure ends it with a message.
 */
#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/quat.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"

#include "Sdf/CrateFormat.h"
#include "Sdf/LayerReaders.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	using namespace Sdf_Crate;

	// Caps on what a binary layer may declare; each is far above what a real package holds.
	constexpr uint64_t MaxCrateTableEntries = 1ull << 24;
	// At 2^28 elements, a count multiplied by an element size stays far from overflowing 64 bits.
	constexpr uint64_t MaxCrateArrayElements = 1ull << 28;
	// Bounds the recursion through dictionaries and nested values; without it, a value whose
	// offset leads back to itself would recurse until the stack ran out.
	constexpr int MaxCrateValueDepth = 32;
	// Counted over the whole layer rather than per field, which bounds the total work even when
	// nesting is shallow but wide.
	constexpr uint64_t MaxCrateValueReads = 1ull << 22;
	// LZ4 cannot expand a block by more than about 255 times.
	constexpr uint64_t MaxLz4Ratio = 256;

	// A read position and its limit, both counted in bytes from the start of the file, even when
	// the cursor covers one section.
	struct FCursor
	{
		uint64_t Pos = 0;
		uint64_t End = 0;
	};

	class FCrateReader
	{
	public:
		FCrateReader(std::string_view InData, SdfLayer& InLayer) : Data(InData), Layer(InLayer)
		{
			// The budget grows with the input up to a ceiling of 4 GiB. A 1 MiB layer may decode
			// to 64 + 256 = 320 MiB, and the ceiling is reached at 15.75 MiB of input.
			DecodedBudget = std::min<uint64_t>(4ull << 30, (64ull << 20) + 256ull * Data.size());
		}

		// Runs the read once and writes OutError on failure alone. Specs are added to the layer as
		// they are decoded, so after a failure the layer may hold those made before it.
		bool Read(std::string* OutError)
		{
			const bool bOk = ReadAll();
			if (!bOk)
			{
				*OutError = Error.empty() ? "the binary layer is damaged" : Error;
			}
			return bOk;
		}

	private:
		// A view, not a copy: the caller's bytes must outlive the reader.
		std::string_view Data;
		SdfLayer& Layer;
		std::string Error;
		uint8_t Major = 0, Minor = 0, Patch = 0;
		// Bytes that may still be decoded. ChargeDecoded lowers it and nothing gives any back, so
		// temporary buffers count as well as final arrays.
		uint64_t DecodedBudget = 0;
		uint64_t ValueReads = 0;

		struct FSection
		{
			uint64_t Start = 0;
			uint64_t Size = 0;
			bool bFound = false;
		};
		struct FField
		{
			uint32_t Token = 0;
			uint64_t Rep = 0;
		};

		std::vector<TfToken> Tokens;
		// Each entry is an index into Tokens, checked while loading, so a string is found in two
		// steps: Strings[I], then Tokens at that index.
		std::vector<uint32_t> Strings;
		std::vector<FField> Fields;
		// Runs of field indices laid end to end, each closed by ~0u. A spec holds the position
		// where its run starts.
		std::vector<uint32_t> FieldSets;
		std::vector<SdfPath> Paths;
		// Parallel to Paths: false where the tree gave an entry no usable path, which makes
		// ReadSpecs skip specs that name it.
		std::vector<bool> PathValid;
		// Decoded arrays and dictionaries by their full representation, so values that share one
		// offset and type are decoded and charged once.
		std::unordered_map<uint64_t, VtValue> SharedValues;

		// Keeps the first message, which comes from the innermost check, and ignores later,
		// broader ones from callers as the failure travels up. Returning false lets a check fail
		// and report in one statement.
		bool Fail(const std::string& Text)
		{
			if (Error.empty())
			{
				Error = Text;
			}
			return false;
		}

		bool AtLeast(uint8_t InMajor, uint8_t InMinor) const
		{
			return Major > InMajor || (Major == InMajor && Minor >= InMinor);
		}

		bool ReadBytes(FCursor& Cursor, void* Out, uint64_t Count)
		{
			// Compares by subtraction because Pos + Count could wrap for a huge Count. The first
			// test must stay in front: At can set Pos beyond End, and End - Pos would then wrap.
			if (Cursor.Pos > Cursor.End || Count > Cursor.End - Cursor.Pos)
			{
				return Fail("a value runs past the end of its section");
			}
			std::memcpy(Out, Data.data() + Cursor.Pos, size_t(Count));
			Cursor.Pos += Count;
			return true;
		}

		template <class T>
		bool ReadPod(FCursor& Cursor, T* Out)
		{
			return ReadBytes(Cursor, Out, sizeof(T));
		}

		// Used for values, whose offsets count from the start of the file and may point into any
		// part of it; the limit is therefore the file's end. The offset is not checked here, the
		// first read does that.
		FCursor At(uint64_t Offset)
		{
			return FCursor{Offset, Data.size()};
		}

		// Call this before allocating: a refused charge must stop the allocation, not follow it.
		bool ChargeDecoded(uint64_t Bytes)
		{
			if (Bytes > DecodedBudget)
			{
				return Fail("the binary layer decodes to more data than its size allows");
			}
			DecodedBudget -= Bytes;
			return true;
		}

		bool ReadCount(FCursor& Cursor, uint64_t ElementSize, uint64_t* Out, bool bCompressedElements = false)
		{
			if (!ReadPod(Cursor, Out))
			{
				return false;
			}
			if (*Out > MaxCrateArrayElements)
			{
				return Fail("a count of " + std::to_string(*Out) + " elements is more than a layer may hold");
			}
			// Refuses a count that the remaining bytes cannot hold, before the caller reserves
			// memory for it. With 100 bytes left and 12-byte elements, at most 8 pass. Compressed
			// elements take an unknown number of bytes, so for them this test is skipped and the
			// decoded budget sets the limit.
			if (!bCompressedElements && ElementSize > 0 && *Out > (Cursor.End - Cursor.Pos) / ElementSize)
			{
				return Fail("a list of " + std::to_string(*Out) + " elements runs past the end of the file");
			}
			return true;
		}

		// A block in the LZ4 wrapping: its compressed size, then the bytes.
		bool ReadCompressedBlock(FCursor& Cursor, uint64_t ExpectedMax, std::vector<char>* Out)
		{
			uint64_t CompressedSize = 0;
			if (!ReadPod(Cursor, &CompressedSize))
			{
				return false;
			}
			if (CompressedSize > Cursor.End - Cursor.Pos)
			{
				return Fail("a compressed block runs past the end of its section");
			}
			// The output buffer is the smaller of what the caller expects and what the input could
			// expand to: 10 compressed bytes allow at most 10 * 256 + 64 = 2624. A small block
			// that declares a huge result therefore costs little. CompressedSize is already within
			// the file, so the product cannot overflow.
			const uint64_t Bound = std::min<uint64_t>(ExpectedMax, CompressedSize * MaxLz4Ratio + 64);
			if (!ChargeDecoded(Bound))
			{
				return false;
			}
			Out->resize(size_t(Bound));
			size_t Written = 0;
			if (!Decompress(Data.data() + Cursor.Pos, size_t(CompressedSize), Out->data(), Out->size(), &Written))
			{
				return Fail("a compressed block does not decompress");
			}
			// Cuts the buffer to what was really written, so callers that need an exact size can
			// compare against it.
			Out->resize(Written);
			Cursor.Pos += CompressedSize;
			return true;
		}

		// Reads one integer column in two stages: the LZ4 block gives the delta-coded bytes, and
		// these give Count integers. The first stage is bounded by the widest possible coding; for
		// 16 four-byte integers that is 4 + 4 + 64 = 72 bytes. Both the coded bytes and the result
		// are charged to the budget.
		template <class T>
		bool ReadCompressedInts(FCursor& Cursor, uint64_t Count, std::vector<T>* Out)
		{
			static_assert(sizeof(T) == 4 || sizeof(T) == 8);
			if (Count > MaxCrateArrayElements)
			{
				return Fail("a count of " + std::to_string(Count) + " integers is more than a layer may hold");
			}
			std::vector<char> Encoded;
			if (!ReadCompressedBlock(Cursor, EncodedIntsBound(size_t(Count), sizeof(T)), &Encoded))
			{
				return false;
			}
			if (!ChargeDecoded(Count * sizeof(T)))
			{
				return false;
			}
			Out->resize(size_t(Count));
			bool bDecoded;
			if constexpr (sizeof(T) == 4)
			{
				// The decoders work on signed integers. C++ allows an unsigned element to be
				// written through the signed type of the same width, and the bits stay the same.
				bDecoded = DecodeInts32(Encoded.data(), Encoded.size(), size_t(Count), reinterpret_cast<int32_t*>(Out->data()));
			}
			else
			{
				bDecoded = DecodeInts64(Encoded.data(), Encoded.size(), size_t(Count), reinterpret_cast<int64_t*>(Out->data()));
			}
			return bDecoded || Fail("compressed integers end early");
		}

		bool ReadAll()
		{
			// This size test also covers the fixed header reads below: the version at bytes 8 to
			// 10 and the table offset at bytes 16 to 23.
			if (Data.size() < BootstrapSize || std::memcmp(Data.data(), Magic, sizeof(Magic)) != 0)
			{
				return Fail("not a binary layer, or its header is cut short");
			}
			Major = uint8_t(Data[8]);
			Minor = uint8_t(Data[9]);
			Patch = uint8_t(Data[10]);
			if (Major != 0 || Minor < 4 || Minor > 12)
			{
				return Fail("binary layer version " + std::to_string(Major) + "." + std::to_string(Minor) + "." +
					std::to_string(Patch) + " is not supported (0.4 to 0.12 are)");
			}
			uint64_t TocOffset = 0;
			std::memcpy(&TocOffset, Data.data() + 16, sizeof(TocOffset));
			FCursor Toc = At(TocOffset);
			uint64_t SectionCount = 0;
			if (TocOffset >= Data.size() || !ReadPod(Toc, &SectionCount))
			{
				return Fail("the table of contents lies past the end of the file");
			}
			if (SectionCount > MaxSections)
			{
				return Fail("the table of contents lists " + std::to_string(SectionCount) + " sections");
			}
			FSection TokensSection, StringsSection, FieldsSection, FieldSetsSection, PathsSection, SpecsSection;
			for (uint64_t Index = 0; Index < SectionCount; ++Index)
			{
				// One byte longer than a stored name and filled with zeros, so a name that uses
				// all 16 bytes still ends in a terminator.
				char Name[SectionNameSize + 1] = {};
				FSection Section;
				if (!ReadBytes(Toc, Name, SectionNameSize) || !ReadPod(Toc, &Section.Start) || !ReadPod(Toc, &Section.Size))
				{
					return Fail("the table of contents is cut short");
				}
				// Start is tested first so that the subtraction cannot wrap. Later code relies on
				// this: CursorOf adds Start and Size without checking again.
				if (Section.Start > Data.size() || Section.Size > Data.size() - Section.Start)
				{
					return Fail(std::string("the ") + Name + " section lies past the end of the file");
				}
				Section.bFound = true;
				const std::string Label(Name);
				// Sections with other names are passed over. When a name appears twice, the later
				// entry replaces the earlier one.
				if (Label == "TOKENS") TokensSection = Section;
				else if (Label == "STRINGS") StringsSection = Section;
				else if (Label == "FIELDS") FieldsSection = Section;
				else if (Label == "FIELDSETS") FieldSetsSection = Section;
				else if (Label == "PATHS") PathsSection = Section;
				else if (Label == "SPECS") SpecsSection = Section;
			}
			for (const auto& [Section, Label] : {std::pair(&TokensSection, "TOKENS"), std::pair(&StringsSection, "STRINGS"),
					 std::pair(&FieldsSection, "FIELDS"), std::pair(&FieldSetsSection, "FIELDSETS"),
					 std::pair(&PathsSection, "PATHS"), std::pair(&SpecsSection, "SPECS")})
			{
				if (!Section->bFound)
				{
					return Fail(std::string("the binary layer has no ") + Label + " section");
				}
			}
			// The order matters. Strings and fields check their indices against Tokens, paths are
			// built from token text, and specs use all the tables. The chain stops at the first
			// section that fails.
			return ReadTokens(TokensSection) && ReadStrings(StringsSection) && ReadFields(FieldsSection) &&
				ReadFieldSets(FieldSetsSection) && ReadPaths(PathsSection) && ReadSpecs(SpecsSection);
		}

		static FCursor CursorOf(const FSection& Section) { return FCursor{Section.Start, Section.Start + Section.Size}; }

		bool ReadTokens(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t Count = 0, PlainSize = 0;
			if (!ReadPod(Cursor, &Count) || !ReadPod(Cursor, &PlainSize))
			{
				return Fail("the TOKENS section is cut short");
			}
			// Each token needs at least its terminating zero, so a count above the text size
			// cannot be true. The test comes before Tokens.reserve uses the count.
			if (Count > MaxCrateTableEntries || PlainSize > SdfMaxLayerBytes || Count > PlainSize)
			{
				return Fail("the TOKENS section declares " + std::to_string(Count) + " tokens in " + std::to_string(PlainSize) + " bytes");
			}
			std::vector<char> Text;
			if (!ReadCompressedBlock(Cursor, PlainSize, &Text))
			{
				return false;
			}
			if (Text.size() != PlainSize)
			{
				return Fail("the TOKENS section decompresses to the wrong size");
			}
			Tokens.reserve(size_t(Count));
			size_t Start = 0;
			// Splits the text at zero bytes: "a", 0, "bc", 0 with a count of 2 gives the tokens
			// "a" and "bc". Two zeros in a row give an empty token. Text after the last counted
			// token is ignored, and text without a closing zero makes no token.
			for (size_t I = 0; I < Text.size() && Tokens.size() < Count; ++I)
			{
				if (Text[I] == '\0')
				{
					Tokens.emplace_back(std::string(Text.data() + Start, I - Start));
					Start = I + 1;
				}
			}
			if (Tokens.size() != Count)
			{
				return Fail("the TOKENS section holds fewer tokens than it declares");
			}
			return true;
		}

		bool ReadStrings(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t Count = 0;
			if (!ReadCount(Cursor, 4, &Count))
			{
				return false;
			}
			Strings.resize(size_t(Count));
			for (uint32_t& Index : Strings)
			{
				// Checking the index here is what lets StringAt look into Tokens without a test of
				// its own.
				if (!ReadPod(Cursor, &Index) || Index >= Tokens.size())
				{
					return Fail("a string names a token that does not exist");
				}
			}
			return true;
		}

		// Fields are stored as two columns: compressed token indices, then one LZ4 block of 8-byte
		// representations. The representations are kept packed here; ReadSpecs unpacks them when a
		// spec uses the field, so a field no spec uses is not decoded.
		bool ReadFields(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t Count = 0;
			if (!ReadPod(Cursor, &Count) || Count > MaxCrateTableEntries)
			{
				return Fail("the FIELDS section declares too many fields");
			}
			std::vector<uint32_t> TokenIndices;
			std::vector<char> Reps;
			if (!ReadCompressedInts(Cursor, Count, &TokenIndices) || !ReadCompressedBlock(Cursor, Count * 8, &Reps))
			{
				return false;
			}
			// ReadCompressedBlock may return fewer bytes than expected, and the copy loop below
			// reads 8 bytes for every field.
			if (Reps.size() != Count * 8)
			{
				return Fail("the FIELDS section's values are cut short");
			}
			Fields.resize(size_t(Count));
			for (size_t Index = 0; Index < Fields.size(); ++Index)
			{
				if (TokenIndices[Index] >= Tokens.size())
				{
					return Fail("a field names a token that does not exist");
				}
				Fields[Index].Token = TokenIndices[Index];
				std::memcpy(&Fields[Index].Rep, Reps.data() + Index * 8, 8);
			}
			return true;
		}

		bool ReadFieldSets(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t Count = 0;
			if (!ReadPod(Cursor, &Count) || Count > MaxCrateTableEntries)
			{
				return Fail("the FIELDSETS section declares too many entries");
			}
			// The entries are not range-checked here because ~0u is a valid terminator among them;
			// ReadSpecs checks each one as it walks a run.
			return ReadCompressedInts(Cursor, Count, &FieldSets);
		}

		// Rebuilds paths from a tree flattened depth first into three parallel columns: slot in
		// Paths, element token, and jump. A positive jump means a child at the next entry and a
		// sibling that many entries ahead; 0 means a sibling next, -1 a child next, and other
		// negatives neither. Jumps -1, 2, -2, -2 for root, A, B, C give /, /A, /A/B and /C: A's
		// child is entry 2 and its sibling is entry 1 + 2 = 3.
		bool ReadPaths(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t PathCount = 0, EncodedCount = 0;
			if (!ReadPod(Cursor, &PathCount) || !ReadPod(Cursor, &EncodedCount))
			{
				return Fail("the PATHS section is cut short");
			}
			if (PathCount > MaxCrateTableEntries || EncodedCount > MaxCrateTableEntries)
			{
				return Fail("the PATHS section declares too many paths");
			}
			// Every path of the table is one entry of the encoded tree: a count beyond them names paths
			// that cannot be, and would cost memory the file's own bytes do not account for.
			if (PathCount > EncodedCount)
			{
				return Fail("the PATHS section declares more paths than it encodes");
			}
			std::vector<uint32_t> PathIndices;
			std::vector<int32_t> ElementTokens;
			std::vector<int32_t> Jumps;
			if (!ReadCompressedInts(Cursor, EncodedCount, &PathIndices) || !ReadCompressedInts(Cursor, EncodedCount, &ElementTokens) ||
				!ReadCompressedInts(Cursor, EncodedCount, &Jumps))
			{
				return false;
			}
			// Slots that the tree does not fill keep an empty path and stay marked invalid.
			Paths.assign(size_t(PathCount), SdfPath());
			PathValid.assign(size_t(PathCount), false);
			if (EncodedCount == 0)
			{
				return true;
			}
			// Each entry may be taken once. This ends the walk even when jumps lead to entries
			// already read, and keeps the work linear in EncodedCount.
			std::vector<bool> Visited(size_t(EncodedCount), false);
			struct FPending
			{
				size_t Index;
				SdfPath Parent;
				bool bParentValid;
				bool bRoot;
			};
			// Holds siblings still to be visited, so a deep tree uses heap memory rather than call
			// stack. The walk starts at entry 0, the root, which has no parent.
			std::vector<FPending> Stack{{0, SdfPath(), false, true}};
			while (!Stack.empty())
			{
				FPending Item = std::move(Stack.back());
				Stack.pop_back();
				// Follows children and adjacent siblings in place; the loop ends at an entry with
				// neither, and the next waiting sibling is taken from the stack.
				for (;;)
				{
					const size_t Index = Item.Index;
					if (Index >= EncodedCount || Visited[Index])
					{
						return Fail("the path tree is malformed");
					}
					Visited[Index] = true;
					if (PathIndices[Index] >= PathCount)
					{
						return Fail("the path tree names a path that does not exist");
					}
					SdfPath Path;
					bool bValid = false;
					if (Item.bRoot)
					{
						Path = SdfPath::AbsoluteRootPath();
						bValid = true;
					}
					else if (Item.bParentValid)
					{
						// Widened before negating, since -INT32_MIN does not fit in 32 bits. A
						// negative number marks a property: -7 appends token 7 as a property, 7
						// appends it as a child. Token 0 can thus name only a child.
						const int64_t Token = ElementTokens[Index];
						const uint64_t TokenIndex = uint64_t(Token < 0 ? -Token : Token);
						if (TokenIndex >= Tokens.size())
						{
							return Fail("the path tree names a token that does not exist");
						}
						const std::string& Element = Tokens[size_t(TokenIndex)].GetString();
						// Elements that begin with '{' are variant selections, such as
						// {shape=round}, and need AppendElementString; AppendChild takes plain
						// prim names.
						Path = Token < 0 ? Item.Parent.AppendProperty(TfToken(Element))
										 : (Element.size() > 0 && Element[0] == '{' ? Item.Parent.AppendElementString(Element)
																				   : Item.Parent.AppendChild(TfToken(Element)));
						// A path that cannot be built does not end the read. Its entry is marked
						// invalid and so are its descendants, but the walk goes on through them to
						// keep its place in the tree.
						bValid = !Path.IsEmpty();
					}
					Paths[PathIndices[Index]] = Path;
					PathValid[PathIndices[Index]] = bValid;
					const int32_t Jump = Jumps[Index];
					const bool bHasChild = Jump > 0 || Jump == -1;
					const bool bHasSibling = Jump >= 0;
					if (bHasChild && bHasSibling)
					{
						if (uint64_t(Index) + uint64_t(Jump) >= EncodedCount)
						{
							return Fail("the path tree jumps past its end");
						}
						// The sibling hangs from the same parent as this entry, so Item's parent
						// is stored, not the path just built.
						Stack.push_back({Index + size_t(Jump), Item.Parent, Item.bParentValid, Item.bRoot});
					}
					if (bHasChild)
					{
						// The child takes this entry's path as its parent. Any sibling has been
						// pushed by now, so overwriting Item loses nothing.
						Item = FPending{Index + 1, Path, bValid, false};
						continue;
					}
					if (bHasSibling)
					{
						Item.Index = Index + 1;
						continue;
					}
					break;
				}
			}
			return true;
		}

		// Joins the tables: each spec names a path, the start of a field set and a type. Specs are
		// made in file order, and their field values are unpacked here. It must run last, since it
		// trusts the token indices ReadFields checked and the path flags ReadPaths set.
		bool ReadSpecs(const FSection& Section)
		{
			FCursor Cursor = CursorOf(Section);
			uint64_t Count = 0;
			if (!ReadPod(Cursor, &Count) || Count > MaxCrateTableEntries)
			{
				return Fail("the SPECS section declares too many specs");
			}
			std::vector<uint32_t> PathIndices, FieldSetIndices, SpecTypes;
			if (!ReadCompressedInts(Cursor, Count, &PathIndices) || !ReadCompressedInts(Cursor, Count, &FieldSetIndices) ||
				!ReadCompressedInts(Cursor, Count, &SpecTypes))
			{
				return false;
			}
			// Counted before any is made: a layer over the cap costs nothing more.
			if ((size_t)std::count(SpecTypes.begin(), SpecTypes.end(), uint32_t(SdfSpecTypePrim)) > SdfMaxLayerPrims)
			{
				return Fail("the layer has more than " + std::to_string(SdfMaxLayerPrims) + " prims, the most a layer may have");
			}
			for (size_t Index = 0; Index < Count; ++Index)
			{
				// The type is checked before it is cast to the enum, and both indices before they
				// are used below.
				if (PathIndices[Index] >= Paths.size() || FieldSetIndices[Index] >= FieldSets.size() || SpecTypes[Index] >= SdfNumSpecTypes)
				{
					return Fail("spec " + std::to_string(Index) + " names a path, field set or type that does not exist");
				}
				const SdfSpecType Type = SdfSpecType(SpecTypes[Index]);
				const bool bKept = Type == SdfSpecTypePrim || Type == SdfSpecTypePseudoRoot || Type == SdfSpecTypeAttribute ||
					Type == SdfSpecTypeRelationship || Type == SdfSpecTypeVariant || Type == SdfSpecTypeVariantSet;
				if (!bKept || !PathValid[PathIndices[Index]])
				{
					// Target and connection specs of older layers carry nothing the stage reads.
					continue;
				}
				const SdfPath& Path = Paths[PathIndices[Index]];
				// The pseudo-root type and the path / must go together: either one without the
				// other is refused.
				if ((Type == SdfSpecTypePseudoRoot) != Path.IsAbsoluteRootPath())
				{
					return Fail("the layer entry at " + Path.GetString() + " has the wrong type for its path");
				}
				Sdf_Spec& Spec = Layer.Sdf_GetOrCreateSpec(Path, Type);
				// A spec that already has another type, or already has fields, was filled by an
				// earlier entry for the same path. The pseudo-root may have fields beforehand; new
				// ones are added after them.
				if (Spec.Type != Type || (!Spec.Fields.empty() && Type != SdfSpecTypePseudoRoot))
				{
					return Fail("the binary layer has two specs at " + Path.GetString());
				}
				// Walks one run up to its terminator. With entries 3, 5, ~0u, 2, ~0u, a start of 0
				// gives fields 3 and 5, and a start of 3 gives field 2. Several specs may start at
				// the same run and share its fields.
				for (size_t Set = FieldSetIndices[Index];; ++Set)
				{
					if (Set >= FieldSets.size())
					{
						return Fail("a field set is not terminated");
					}
					const uint32_t FieldIndex = FieldSets[Set];
					if (FieldIndex == ~0u)
					{
						break;
					}
					if (FieldIndex >= Fields.size())
					{
						return Fail("a field set names a field that does not exist");
					}
					const FField& Field = Fields[FieldIndex];
					// Needs no range test: ReadFields refused any field whose token does not
					// exist.
					const TfToken& Name = Tokens[Field.Token];
					if (RepType(Field.Rep) == TimeSamples)
					{
						continue; // only the default time is read
					}
					VtValue Value;
					if (!Unpack(Field.Rep, &Value, 0))
					{
						return Fail(Error + " (field '" + Name.GetString() + "' of " + Path.GetString() + ")");
					}
					Spec.Fields.emplace_back(Name, std::move(Value));
				}
			}
			return true;
		}

		// Scalars that a value representation can hold in its payload.
		template <class T>
		static T FromPayloadBits(uint64_t Payload)
		{
			T Value;
			// The value sits in the low 32 bits, so T may be at most 4 bytes wide. For a float,
			// the payload 0x3f800000 gives 1.0.
			const uint32_t Low = uint32_t(Payload);
			std::memcpy(&Value, &Low, sizeof(T));
			return Value;
		}

		bool TokenAt(uint32_t Index, TfToken* Out)
		{
			if (Index >= Tokens.size())
			{
				return Fail("a value names a token that does not exist");
			}
			*Out = Tokens[Index];
			return true;
		}

		bool StringAt(uint32_t Index, std::string* Out)
		{
			if (Index >= Strings.size())
			{
				return Fail("a value names a string that does not exist");
			}
			*Out = Tokens[Strings[Index]].GetString();
			return true;
		}

		// The path returned may be empty, when its slot was left unfilled or could not be built;
		// that is not a failure here.
		bool PathAt(uint32_t Index, SdfPath* Out)
		{
			if (Index >= Paths.size())
			{
				return Fail("a value names a path that does not exist");
			}
			*Out = Paths[Index];
			return true;
		}

		// Elements of lists and arrays, in their stored form.
		bool ReadElement(FCursor& C, bool* Out)
		{
			// Read as a number first, because copying a byte other than 0 or 1 into a bool is
			// undefined.
			uint8_t Byte = 0;
			if (!ReadPod(C, &Byte))
			{
				return false;
			}
			*Out = Byte != 0;
			return true;
		}
		bool ReadElement(FCursor& C, TfToken* Out)
		{
			uint32_t Index = 0;
			return ReadPod(C, &Index) && TokenAt(Index, Out);
		}
		bool ReadElement(FCursor& C, std::string* Out)
		{
			uint32_t Index = 0;
			return ReadPod(C, &Index) && StringAt(Index, Out);
		}
		bool ReadElement(FCursor& C, SdfPath* Out)
		{
			uint32_t Index = 0;
			return ReadPod(C, &Index) && PathAt(Index, Out);
		}
		// An asset path is stored as a token index directly, while the asset in a reference or
		// payload goes through the string table.
		bool ReadElement(FCursor& C, SdfAssetPath* Out)
		{
			TfToken Token;
			if (!ReadElement(C, &Token))
			{
				return false;
			}
			*Out = SdfAssetPath(Token.GetString());
			return true;
		}
		bool ReadElement(FCursor& C, SdfLayerOffset* Out)
		{
			double Offset = 0, Scale = 1;
			if (!ReadPod(C, &Offset) || !ReadPod(C, &Scale))
			{
				return false;
			}
			*Out = SdfLayerOffset(Offset, Scale);
			return true;
		}
		// Takes a depth, unlike the other overloads, because its custom data is a dictionary that
		// can nest further. The four parts must be read in this order, as each read moves the
		// cursor.
		bool ReadElement(FCursor& C, SdfReference* Out, int Depth)
		{
			std::string Asset;
			SdfPath Path;
			SdfLayerOffset Offset;
			VtDictionary CustomData;
			if (!ReadElement(C, &Asset) || !ReadElement(C, &Path) || !ReadElement(C, &Offset) || !ReadDictionary(C, &CustomData, Depth + 1))
			{
				return false;
			}
			*Out = SdfReference(Asset, Path, Offset, CustomData);
			return true;
		}
		bool ReadElement(FCursor& C, SdfPayload* Out)
		{
			std::string Asset;
			SdfPath Path;
			SdfLayerOffset Offset;
			// Layers before 0.8 have no layer offset here. Reading one would take bytes of the
			// next item, so Offset keeps its default.
			if (!ReadElement(C, &Asset) || !ReadElement(C, &Path) || (AtLeast(0, 8) && !ReadElement(C, &Offset)))
			{
				return false;
			}
			*Out = SdfPayload(Asset, Path, Offset);
			return true;
		}
		// Takes the types without an overload of their own and copies their stored bytes as they
		// are. C++ prefers a non-template overload on an exact match, so tokens, strings and paths
		// do not land here.
		template <class T>
		bool ReadElement(FCursor& C, T* Out)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			return ReadPod(C, Out);
		}

		template <class T>
		bool ReadVector(FCursor& C, std::vector<T>* Out, int Depth)
		{
			uint64_t Count = 0;
			// Every stored element takes at least one byte.
			if (!ReadCount(C, 1, &Count))
			{
				return false;
			}
			// ReadListOp reuses one vector for all its parts, so items of the previous part must
			// go.
			Out->clear();
			Out->reserve(size_t(Count));
			for (uint64_t Index = 0; Index < Count; ++Index)
			{
				T Item{};
				bool bOk;
				// References alone need the depth, to keep counting the nesting of their custom
				// data.
				if constexpr (std::is_same_v<T, SdfReference>)
				{
					bOk = ReadElement(C, &Item, Depth);
				}
				else
				{
					bOk = ReadElement(C, &Item);
				}
				if (!bOk)
				{
					return false;
				}
				Out->push_back(std::move(Item));
			}
			return true;
		}

		template <class T>
		bool ReadListOp(FCursor& C, VtValue* Out, int Depth)
		{
			uint8_t Header = 0;
			if (!ReadPod(C, &Header))
			{
				return false;
			}
			SdfListOp<T> Op;
			std::vector<T> Items;
			// Set even when no items follow: an explicit empty list replaces weaker opinions,
			// while an op with nothing set leaves them alone.
			if (Header & ListOpIsExplicit)
			{
				Op.SetExplicitItems({});
			}
			// The parts are read in this order, which is not the order of the header bits. A
			// header of 0x28 has the deleted and prepended bits set, and the prepended items come
			// first although their bit is higher. Reordering the table would assign items to the
			// wrong part.
			const std::pair<uint8_t, SdfListOpType> Parts[] = {{ListOpHasExplicit, SdfListOpTypeExplicit}, {ListOpHasAdded, SdfListOpTypeAdded},
				{ListOpHasPrepended, SdfListOpTypePrepended}, {ListOpHasAppended, SdfListOpTypeAppended},
				{ListOpHasDeleted, SdfListOpTypeDeleted}, {ListOpHasOrdered, SdfListOpTypeOrdered}};
			for (const auto& [Bit, Type] : Parts)
			{
				if (Header & Bit)
				{
					if (!ReadVector(C, &Items, Depth))
					{
						return false;
					}
					Op.SetItems(Items, Type);
				}
			}
			*Out = VtValue(std::move(Op));
			return true;
		}

		bool ReadDictionary(FCursor& C, VtDictionary* Out, int Depth)
		{
			uint64_t Count = 0;
			// An entry takes at least 12 bytes: a 4-byte key index and an 8-byte offset. When a
			// key repeats, the later value replaces the earlier.
			if (!ReadCount(C, 12, &Count))
			{
				return false;
			}
			for (uint64_t Index = 0; Index < Count; ++Index)
			{
				std::string Key;
				VtValue Value;
				if (!ReadElement(C, &Key) || !ReadNestedValue(C, &Value, Depth + 1))
				{
					return false;
				}
				(*Out)[Key] = std::move(Value);
			}
			return true;
		}

		// A value inside another: an offset (from where it is stored) to its representation.
		bool ReadNestedValue(FCursor& C, VtValue* Out, int Depth)
		{
			// Remembered before the read moves the cursor, since the offset counts from its own
			// first byte. An offset of 40 stored at 1000 leads to a representation at 1040.
			const uint64_t Start = C.Pos;
			int64_t Offset = 0;
			if (!ReadPod(C, &Offset))
			{
				return false;
			}
			const uint64_t RepAt = uint64_t(int64_t(Start) + Offset);
			if (Offset < 0 && uint64_t(-Offset) > Start)
			{
				return Fail("a nested value points before the start of the file");
			}
			FCursor RepCursor = At(RepAt);
			uint64_t Rep = 0;
			if (RepAt >= Data.size() || !ReadPod(RepCursor, &Rep))
			{
				return Fail("a nested value points past the end of the file");
			}
			if (!Unpack(Rep, Out, Depth))
			{
				return false;
			}
			// Reading resumes right after the representation, at 1048 in that example, where the
			// next dictionary entry starts. Data belonging to the value itself is found through
			// its representation, not through this cursor.
			C.Pos = RepCursor.Pos;
			return true;
		}

		template <class T>
		bool ReadScalarAt(uint64_t Offset, VtValue* Out)
		{
			FCursor C = At(Offset);
			T Value{};
			if (!ReadElement(C, &Value))
			{
				return false;
			}
			*Out = VtValue(std::move(Value));
			return true;
		}

		// Vectors and matrices of small whole numbers are stored in the payload, one byte each.
		template <class T>
		static T InlinedTuple(uint64_t Payload)
		{
			T Value;
			constexpr size_t N = T::dimension;
			int8_t Parts[8] = {};
			// The payload is 48 bits, so six bytes are copied and the rest of Parts stays zero.
			// The bytes are signed: 01, 00, ff gives (1, 0, -1).
			std::memcpy(Parts, &Payload, 6);
			for (size_t I = 0; I < N; ++I)
			{
				Value[I] = typename T::ScalarType(float(Parts[I]));
			}
			return Value;
		}
		template <size_t N, class M>
		static M InlinedDiagonal(uint64_t Payload)
		{
			// Starts from a zero matrix and fills the diagonal alone, so a 3x3 matrix with payload
			// 0x010101 is the identity.
			M Value(0.0);
			int8_t Parts[8] = {};
			std::memcpy(Parts, &Payload, 6);
			for (size_t I = 0; I < N; ++I)
			{
				Value[I][I] = Parts[I];
			}
			return Value;
		}

		template <class T>
		bool Scalar(uint64_t Rep, VtValue* Out)
		{
			// With the inline bit set this is the value itself, otherwise the file offset where
			// the value is stored.
			const uint64_t Payload = Rep & PayloadMask;
			if (Rep & IsInlinedBit)
			{
				// Must come before the arithmetic test, which bool also passes; that branch would
				// copy raw bits into a bool instead of comparing with zero.
				if constexpr (std::is_same_v<T, bool>)
				{
					*Out = VtValue(Payload != 0);
				}
				else if constexpr (std::is_arithmetic_v<T> && sizeof(T) <= 4)
				{
					*Out = VtValue(FromPayloadBits<T>(Payload));
				}
				else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
				{
					*Out = VtValue(T(FromPayloadBits<int32_t>(Payload)));
				}
				else if constexpr (std::is_same_v<T, double>)
				{
					*Out = VtValue(double(FromPayloadBits<float>(Payload)));
				}
				else if constexpr (std::is_same_v<T, GfHalf>)
				{
					*Out = VtValue(GfHalf::FromBits(uint16_t(Payload)));
				}
				else if constexpr (std::is_same_v<T, SdfTimeCode>)
				{
					*Out = VtValue(SdfTimeCode(double(FromPayloadBits<float>(Payload))));
				}
				else if constexpr (std::is_same_v<T, GfMatrix2d> || std::is_same_v<T, GfMatrix3d>)
				{
					*Out = VtValue(InlinedDiagonal<std::is_same_v<T, GfMatrix2d> ? 2 : 3, T>(Payload));
				}
				else if constexpr (std::is_same_v<T, GfMatrix4d>)
				{
					*Out = VtValue(GfMatrix4d(InlinedDiagonal<4, GfMatrixNd<4>>(Payload)));
				}
				else if constexpr (requires { T::dimension; })
				{
					*Out = VtValue(InlinedTuple<T>(Payload));
				}
				else
				{
					return Fail("a value of type " + std::to_string(RepType(Rep)) + " cannot be inlined");
				}
				return true;
			}
			return ReadScalarAt<T>(Payload, Out);
		}

		// Reads a 64-bit count from version 0.7 on and a 32-bit one before that, so the cursor
		// ends up on the first element either way.
		template <class T>
		bool ReadArrayCount(FCursor& C, uint64_t* Out, uint64_t ElementSize, bool bCompressed)
		{
			if (AtLeast(0, 7))
			{
				return ReadCount(C, ElementSize, Out, bCompressed);
			}
			uint32_t Count32 = 0;
			if (!ReadPod(C, &Count32))
			{
				return false;
			}
			*Out = Count32;
			// Compressed elements may take less room than their plain size, so the space test
			// applies to plain arrays alone. The minimum of 1 keeps the division from ever
			// dividing by zero.
			return bCompressed || Count32 <= (C.End - C.Pos) / std::max<uint64_t>(ElementSize, 1) ||
				Fail("an array runs past the end of the file");
		}

		// Decodes an array in one of four ways: plain elements, compressed integers, or
		// floating-point values coded as integers or through a lookup table. The count is read and
		// charged to the budget before any memory is reserved for the elements.
		template <class T>
		bool Array(uint64_t Rep, VtValue* Out)
		{
			const uint64_t Payload = Rep & PayloadMask;
			// Offset 0 is the file header and cannot hold an array, so it stands for an empty one.
			if (Payload == 0)
			{
				*Out = VtValue(VtArray<T>());
				return true;
			}
			FCursor C = At(Payload);
			if (Payload >= Data.size())
			{
				return Fail("an array lies past the end of the file");
			}
			const bool bCompressed = (Rep & IsCompressedBit) != 0;
			constexpr bool bIntegral = std::is_same_v<T, int> || std::is_same_v<T, unsigned int> || std::is_same_v<T, int64_t> ||
				std::is_same_v<T, uint64_t>;
			constexpr bool bFloating = std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, GfHalf>;
			uint64_t Count = 0;
			// Tokens, strings and asset paths are not trivially copyable and are stored as 4-byte
			// table indices, whatever their size in memory.
			constexpr uint64_t StoredSize = std::is_trivially_copyable_v<T> ? sizeof(T) : 4;
			if (!ReadArrayCount<T>(C, &Count, std::is_same_v<T, bool> ? 1 : StoredSize, bCompressed))
			{
				return false;
			}
			// Charges the size in memory, which can differ from the stored size: a std::string
			// takes more than its 4-byte index.
			if (!ChargeDecoded(Count * sizeof(T)))
			{
				return false;
			}
			std::vector<T> Values;
			// The flag alone does not decide: an array of 15 elements marked compressed is still
			// stored plain, and one of 16 is decoded. Such short arrays skipped the space test
			// above, but ReadBytes checks each element.
			if (bCompressed && Count >= MinCompressedArraySize)
			{
				// Chosen at compile time, so the code that needs Values.data() is not built for
				// bool, whose std::vector has none.
				if constexpr (bIntegral)
				{
					if (!AtLeast(0, 5))
					{
						return Fail("a compressed array in a layer older than 0.5");
					}
					using Stored = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
					std::vector<Stored> Ints;
					if (!ReadCompressedInts(C, Count, &Ints))
					{
						return false;
					}
					Values.resize(size_t(Count));
					// Same width on both sides, so the copy keeps the bits and negative numbers
					// come out right for the signed types.
					std::memcpy(Values.data(), Ints.data(), size_t(Count) * sizeof(T));
				}
				else if constexpr (bFloating)
				{
					if (!AtLeast(0, 6))
					{
						return Fail("a compressed array in a layer older than 0.6");
					}
					// This byte follows the count and selects the coding: 'i' for compressed
					// 32-bit integers, 't' for a table of distinct values followed by compressed
					// indices.
					char Code = 0;
					if (!ReadPod(C, &Code))
					{
						return false;
					}
					if (Code == 'i')
					{
						std::vector<int32_t> Ints;
						if (!ReadCompressedInts(C, Count, &Ints))
						{
							return false;
						}
						Values.reserve(size_t(Count));
						for (int32_t Int : Ints)
						{
							Values.push_back(T(float(Int)));
						}
					}
					else if (Code == 't')
					{
						uint32_t TableSize = 0;
						// The table must fit in the remaining bytes before it is allocated, so its
						// size cannot exceed that of the file.
						if (!ReadPod(C, &TableSize) || TableSize > (C.End - C.Pos) / sizeof(T))
						{
							return Fail("an array's lookup table runs past the end of the file");
						}
						std::vector<T> Table(TableSize);
						if (!ReadBytes(C, Table.data(), uint64_t(TableSize) * sizeof(T)))
						{
							return false;
						}
						std::vector<uint32_t> Indices;
						if (!ReadCompressedInts(C, Count, &Indices))
						{
							return false;
						}
						Values.reserve(size_t(Count));
						for (uint32_t Index : Indices)
						{
							if (Index >= TableSize)
							{
								return Fail("an array names a lookup table entry that does not exist");
							}
							// With a table of 0.5 and 2.0, the indices 1, 0, 1 give 2.0, 0.5, 2.0.
							Values.push_back(Table[Index]);
						}
					}
					else
					{
						return Fail("an array has an unknown compression code");
					}
				}
				else
				{
					return Fail("an array of this type cannot be compressed");
				}
			}
			else
			{
				Values.reserve(size_t(Count));
				for (uint64_t Index = 0; Index < Count; ++Index)
				{
					// Elements go through ReadElement one at a time, because tokens, strings and
					// asset paths must be looked up and bools normalized.
					T Item{};
					if (!ReadElement(C, &Item))
					{
						return false;
					}
					Values.push_back(std::move(Item));
				}
			}
			*Out = VtValue(VtArray<T>(std::move(Values)));
			return true;
		}

		template <class T>
		bool ScalarOrArray(uint64_t Rep, VtValue* Out)
		{
			return (Rep & IsArrayBit) ? Array<T>(Rep, Out) : Scalar<T>(Rep, Out);
		}

		// Shared frame for the types that have no inlined value of their own. Read receives a
		// cursor at the stored data, or null when the representation is inlined, which means an
		// empty or default value; each callback must handle both. Array forms are refused.
		template <class F>
		bool Complex(uint64_t Rep, VtValue* Out, F&& Read)
		{
			if (Rep & IsArrayBit)
			{
				return Fail("arrays of type " + std::to_string(RepType(Rep)) + " are not supported");
			}
			if (Rep & IsInlinedBit)
			{
				return Read(nullptr);
			}
			const uint64_t Payload = Rep & PayloadMask;
			if (Payload >= Data.size())
			{
				return Fail("a value lies past the end of the file");
			}
			FCursor C = At(Payload);
			return Read(&C);
		}

		// The one way into decoding, for fields as well as nested values. It applies the depth and
		// count limits, then tries the cache, and leaves the decoding to UnpackUncached. A cache
		// hit still counts as a read, but costs no decoded budget.
		bool Unpack(uint64_t Rep, VtValue* Out, int Depth)
		{
			if (Depth > MaxCrateValueDepth)
			{
				return Fail("values are nested deeper than " + std::to_string(MaxCrateValueDepth) + " levels");
			}
			if (++ValueReads > MaxCrateValueReads)
			{
				return Fail("the binary layer holds too many nested values");
			}
			// Sharing matters most for dictionaries: in a chain where each one names the next
			// twice, decoding without the cache would double the work at every level. Inlined
			// representations have no stored data to share and are decoded afresh.
			const bool bShared = (Rep & IsArrayBit) || RepType(Rep) == Dictionary;
			if (bShared && !(Rep & IsInlinedBit))
			{
				const auto Found = SharedValues.find(Rep);
				if (Found != SharedValues.end())
				{
					*Out = Found->second;
					return true;
				}
			}
			const bool bOk = UnpackUncached(Rep, Out, Depth);
			// Stored on success alone, so the cache holds no half-decoded value. The key includes
			// the type and flag bits, so one offset read as two types gives two entries.
			if (bOk && bShared && !(Rep & IsInlinedBit))
			{
				SharedValues[Rep] = *Out;
			}
			return bOk;
		}

		// Picks the reader by the type byte. Plain values go through ScalarOrArray, names are
		// looked up in the tables, and composite types go through Complex. The depth is passed on
		// so that nested values keep counting from their parent.
		bool UnpackUncached(uint64_t Rep, VtValue* Out, int Depth)
		{
			const uint64_t Bits = Rep & PayloadMask;
			const bool bInlined = (Rep & IsInlinedBit) != 0;
			switch (RepType(Rep))
			{
			case Bool: return ScalarOrArray<bool>(Rep, Out);
			case UChar: return ScalarOrArray<unsigned char>(Rep, Out);
			case Int: return ScalarOrArray<int>(Rep, Out);
			case UInt: return ScalarOrArray<unsigned int>(Rep, Out);
			case Int64: return ScalarOrArray<int64_t>(Rep, Out);
			case UInt64: return ScalarOrArray<uint64_t>(Rep, Out);
			case Half: return ScalarOrArray<GfHalf>(Rep, Out);
			case Float: return ScalarOrArray<float>(Rep, Out);
			case Double: return ScalarOrArray<double>(Rep, Out);
			case TimeCode: return ScalarOrArray<SdfTimeCode>(Rep, Out);
			case Matrix2d: return ScalarOrArray<GfMatrix2d>(Rep, Out);
			case Matrix3d: return ScalarOrArray<GfMatrix3d>(Rep, Out);
			case Matrix4d: return ScalarOrArray<GfMatrix4d>(Rep, Out);
			case Quatd: return ScalarOrArray<GfQuatd>(Rep, Out);
			case Quatf: return ScalarOrArray<GfQuatf>(Rep, Out);
			case Quath: return ScalarOrArray<GfQuath>(Rep, Out);
			case Vec2d: return ScalarOrArray<GfVec2d>(Rep, Out);
			case Vec2f: return ScalarOrArray<GfVec2f>(Rep, Out);
			case Vec2h: return ScalarOrArray<GfVec2h>(Rep, Out);
			case Vec2i: return ScalarOrArray<GfVec2i>(Rep, Out);
			case Vec3d: return ScalarOrArray<GfVec3d>(Rep, Out);
			case Vec3f: return ScalarOrArray<GfVec3f>(Rep, Out);
			case Vec3h: return ScalarOrArray<GfVec3h>(Rep, Out);
			case Vec3i: return ScalarOrArray<GfVec3i>(Rep, Out);
			case Vec4d: return ScalarOrArray<GfVec4d>(Rep, Out);
			case Vec4f: return ScalarOrArray<GfVec4f>(Rep, Out);
			case Vec4h: return ScalarOrArray<GfVec4h>(Rep, Out);
			case Vec4i: return ScalarOrArray<GfVec4i>(Rep, Out);
			case String:
			case Token:
			case AssetPath:
			{
				if (Rep & IsArrayBit)
				{
					if (RepType(Rep) == String) return Array<std::string>(Rep, Out);
					if (RepType(Rep) == Token) return Array<TfToken>(Rep, Out);
					return Array<SdfAssetPath>(Rep, Out);
				}
				// Inlined, the payload is the index; otherwise it is the offset of a 4-byte index.
				// A string index of 3 goes through Strings[3] to a token, while a token or asset
				// path index of 3 names Tokens[3] directly.
				uint32_t Index = uint32_t(Bits);
				if (!bInlined)
				{
					FCursor C = At(Bits);
					if (Bits >= Data.size() || !ReadPod(C, &Index))
					{
						return Fail("a value lies past the end of the file");
					}
				}
				if (RepType(Rep) == String)
				{
					std::string Text;
					if (!StringAt(Index, &Text))
					{
						return false;
					}
					*Out = VtValue(std::move(Text));
					return true;
				}
				TfToken Name;
				if (!TokenAt(Index, &Name))
				{
					return false;
				}
				*Out = RepType(Rep) == Sdf_Crate::Token ? VtValue(Name) : VtValue(SdfAssetPath(Name.GetString()));
				return true;
			}
			case Specifier:
			case Permission:
			case Variability:
			{
				// An offset taken for the value would give a meaningless enumerator, so forms that
				// are not inlined are refused.
				if (!bInlined || (Rep & IsArrayBit))
				{
					return Fail("an enumerated value is not stored inline");
				}
				const uint32_t Value = uint32_t(Bits);
				if (RepType(Rep) == Specifier)
				{
					// An unknown specifier is refused before the cast. Permission and variability
					// below instead treat any nonzero value as private or uniform.
					if (Value >= SdfNumSpecifiers)
					{
						return Fail("unknown prim specifier " + std::to_string(Value));
					}
					*Out = VtValue(SdfSpecifier(Value));
				}
				else if (RepType(Rep) == Permission)
				{
					*Out = VtValue(Value ? SdfPermissionPrivate : SdfPermissionPublic);
				}
				else
				{
					*Out = VtValue(Value ? SdfVariabilityUniform : SdfVariabilityVarying);
				}
				return true;
			}
			case ValueBlock:
				*Out = VtValue(SdfValueBlock());
				return true;
			case Dictionary:
				return Complex(Rep, Out, [&](FCursor* C)
					{
						VtDictionary Dictionary;
						// The depth is passed unchanged, since ReadDictionary adds one for the
						// values it holds. Without a cursor the dictionary stays empty.
						if (C && !ReadDictionary(*C, &Dictionary, Depth))
						{
							return false;
						}
						*Out = VtValue(std::move(Dictionary));
						return true;
					});
			// In the list op cases a null cursor gives an op with nothing set, not an explicit
			// empty list.
			case TokenListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<TfToken>(*C, Out, Depth) : EmptyListOp<TfToken>(Out); });
			case StringListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<std::string>(*C, Out, Depth) : EmptyListOp<std::string>(Out); });
			case PathListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<SdfPath>(*C, Out, Depth) : EmptyListOp<SdfPath>(Out); });
			case ReferenceListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<SdfReference>(*C, Out, Depth) : EmptyListOp<SdfReference>(Out); });
			case PayloadListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<SdfPayload>(*C, Out, Depth) : EmptyListOp<SdfPayload>(Out); });
			case IntListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<int>(*C, Out, Depth) : EmptyListOp<int>(Out); });
			case Int64ListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<int64_t>(*C, Out, Depth) : EmptyListOp<int64_t>(Out); });
			case UIntListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<unsigned int>(*C, Out, Depth) : EmptyListOp<unsigned int>(Out); });
			case UInt64ListOp: return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadListOp<uint64_t>(*C, Out, Depth) : EmptyListOp<uint64_t>(Out); });
			// These types yield a std::vector inside the VtValue, not the VtArray that Array
			// makes, so code that asks for the value must name the matching type.
			case PathVector: return Complex(Rep, Out, [&](FCursor* C) { return ReadVectorValue<SdfPath>(C, Out, Depth); });
			case TokenVector: return Complex(Rep, Out, [&](FCursor* C) { return ReadVectorValue<TfToken>(C, Out, Depth); });
			case StringVector: return Complex(Rep, Out, [&](FCursor* C) { return ReadVectorValue<std::string>(C, Out, Depth); });
			case DoubleVector: return Complex(Rep, Out, [&](FCursor* C) { return ReadVectorValue<double>(C, Out, Depth); });
			case LayerOffsetVector: return Complex(Rep, Out, [&](FCursor* C) { return ReadVectorValue<SdfLayerOffset>(C, Out, Depth); });
			case VariantSelectionMap:
				return Complex(Rep, Out, [&](FCursor* C)
					{
						SdfVariantSelectionMap Map;
						uint64_t Count = 0;
						// A selection takes 8 bytes, two 4-byte string indices. Without a cursor
						// Count stays 0, which also keeps the loop from using the null pointer. A
						// repeated set name keeps its last variant.
						if (C && !ReadCount(*C, 8, &Count))
						{
							return false;
						}
						for (uint64_t Index = 0; Index < Count; ++Index)
						{
							std::string Set, Variant;
							if (!ReadElement(*C, &Set) || !ReadElement(*C, &Variant))
							{
								return false;
							}
							Map[Set] = Variant;
						}
						*Out = VtValue(std::move(Map));
						return true;
					});
			// A single payload is wrapped in an explicit list op, so consumers get the same type
			// as from PayloadListOp.
			case Sdf_Crate::Payload:
				return Complex(Rep, Out, [&](FCursor* C)
					{
						SdfPayload Item;
						if (C && !ReadElement(*C, &Item))
						{
							return false;
						}
						*Out = VtValue(SdfPayloadListOp::CreateExplicit({Item}));
						return true;
					});
			case Value:
				// Holds another value one level down. Adding to the depth is what stops a value
				// that leads back to itself; the inlined form gives an empty VtValue.
				return Complex(Rep, Out, [&](FCursor* C) { return C ? ReadNestedValue(*C, Out, Depth + 1) : (*Out = VtValue(), true); });
			// Types without a case, such as path expressions and unregistered values, fail the
			// whole layer. So do time samples nested inside another value; ReadSpecs skips them
			// only when they are a field's own value.
			default:
				break;
			}
			return Fail("values of type " + std::to_string(RepType(Rep)) + " are not supported");
		}

		template <class T>
		static bool EmptyListOp(VtValue* Out)
		{
			*Out = VtValue(SdfListOp<T>());
			return true;
		}

		template <class T>
		bool ReadVectorValue(FCursor* C, VtValue* Out, int Depth)
		{
			std::vector<T> Items;
			if (C && !ReadVector(*C, &Items, Depth))
			{
				return false;
			}
			*Out = VtValue(std::move(Items));
			return true;
		}
	};
}

// Entry point for the binary form. The size limit is checked before anything is parsed. A reader
// serves one layer, since its tables, cache and budgets are not reset, so each call builds a new
// one.
bool Sdf_ReadCrateLayer(std::string_view Bytes, SdfLayer& Layer, std::string* OutError)
{
	if (Bytes.size() > SdfMaxLayerBytes)
	{
		*OutError = "the layer is larger than the 1 GiB a layer may be";
		return false;
	}
	FCrateReader Reader(Bytes, Layer);
	return Reader.Read(OutError);
}

PXR_NAMESPACE_CLOSE_SCOPE
