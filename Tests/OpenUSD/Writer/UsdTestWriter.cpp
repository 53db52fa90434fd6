/*
 * Serializes a scene layer into the bytes of a binary crate and packs byte strings into a zip
 * archive, without going through the library's own file output. For a crate, a single writer
 * object first numbers the paths, then packs the field values straight into the output buffer, and
 * last appends the tables those steps filled and a table of contents. That order matters, because
 * packing a value can add tokens and strings and needs the path numbers. Value references hold
 * absolute byte positions in the buffer, so bytes already written may be patched but not moved.
 * Text input is parsed into a layer first and then takes the same route.
 */
#include "Writer/UsdTestWriter.h"

#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"

#include "Sdf/CrateFormat.h"

#include <lz4.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

PXR_NAMESPACE_USING_DIRECTIVE

namespace UsdTestWriter
{
	namespace
	{
		using namespace Sdf_Crate;

		// Stores the differences between neighbours: the most frequent difference once, then a
		// 2-bit code per value, then the bytes of differences that are not the common one. For
		// 32-bit {5, 6, 7, 9} the differences are 5, 1, 1, 2, the common one is 1, the codes 1, 0,
		// 0, 1 make the byte 0x41, and the data is 05 02, so 16 bytes become 7. Empty input gives
		// just a zero common value.
		template <class Int>
		std::string EncodeInts(const std::vector<Int>& Values)
		{
			using Small = std::conditional_t<sizeof(Int) == 4, int8_t, int16_t>;
			using Medium = std::conditional_t<sizeof(Int) == 4, int16_t, int32_t>;
			using UInt = std::make_unsigned_t<Int>;
			std::vector<Int> Deltas;
			Int Previous = 0;
			std::map<Int, size_t> Counts;
			for (Int Value : Values)
			{
				// Subtracting as unsigned lets the difference wrap instead of overflowing a signed
				// type. Going from 2147483647 to -2147483648 gives 1, and a decoder that adds with
				// the same wrap gets the value back.
				const Int Delta = Int(UInt(Value) - UInt(Previous));
				Deltas.push_back(Delta);
				++Counts[Delta];
				Previous = Value;
			}
			Int Common = 0;
			size_t Best = 0;
			for (const auto& [Delta, Count] : Counts)
			{
				// The map iterates in ascending order and the comparison is strict, so a tie goes
				// to the smallest difference and the output stays deterministic.
				if (Count > Best)
				{
					Best = Count;
					Common = Delta;
				}
			}
			std::string Out(sizeof(Int), '\0');
			std::memcpy(Out.data(), &Common, sizeof(Int));
			// Two bits per value, rounded up to whole bytes: 5 values need 10 bits, so 2 bytes.
			std::string Codes((Values.size() * 2 + 7) / 8, '\0');
			std::string Data;
			for (size_t Index = 0; Index < Deltas.size(); ++Index)
			{
				const Int Delta = Deltas[Index];
				unsigned Code;
				// Tested before the sizes, since a common difference takes no data bytes at all.
				// After that the narrowest width that holds the difference wins: 1, 2 or 4 bytes
				// for 32-bit input, 2, 4 or 8 for 64-bit.
				if (Delta == Common)
				{
					Code = 0;
				}
				else if (Delta >= std::numeric_limits<Small>::min() && Delta <= std::numeric_limits<Small>::max())
				{
					Code = 1;
					const Small Value = Small(Delta);
					Data.append(reinterpret_cast<const char*>(&Value), sizeof(Value));
				}
				else if (Delta >= std::numeric_limits<Medium>::min() && Delta <= std::numeric_limits<Medium>::max())
				{
					Code = 2;
					const Medium Value = Medium(Delta);
					Data.append(reinterpret_cast<const char*>(&Value), sizeof(Value));
				}
				else
				{
					Code = 3;
					Data.append(reinterpret_cast<const char*>(&Delta), sizeof(Delta));
				}
				// Four codes share a byte, the earliest in the lowest bits: value 5 lands in byte
				// 1, bits 2 and 3.
				Codes[Index / 4] = char(static_cast<unsigned char>(Codes[Index / 4]) | (Code << (2 * (Index % 4))));
			}
			return Out + Codes + Data;
		}

		// Holds the output buffer and the tables that grow while values are packed. Write does not
		// clear the tables, so an instance serves one call, and the layer is held by reference and
		// must outlive it.
		class FCrateWriter
		{
		public:
			FCrateWriter(const SdfLayer& InLayer, const FCrateOptions& InOptions) : Layer(InLayer), Options(InOptions) {}

			std::string Write()
			{
				// Reserves the header so that later positions in the buffer are already final file
				// offsets. The version goes in at once, the table of contents offset at the very
				// end.
				Out.assign(BootstrapSize, '\0');
				std::memcpy(Out.data(), Magic, sizeof(Magic));
				Out[8] = 0;
				Out[9] = 8;
				Out[10] = 0;
				TokenIndex(TfToken("")); // keeps index 0 off property names, whose index is stored negated
				// Has to run before the first Pack, because values that name paths are written as
				// indices into the finished path order.
				CollectPaths();
				struct FSpecRow
				{
					uint32_t Path, FieldSet, Type;
				};
				std::vector<FSpecRow> Specs;
				for (const SdfPath& Path : PathOrder)
				{
					// The tree also holds paths that a value names but the layer has no spec for.
					// They keep their path entry and get no spec row.
					const Sdf_Spec* Spec = Layer.GetSpec(Path);
					if (!Spec)
					{
						continue;
					}
					// Field sets lie end to end in one list, and a spec stores where its own
					// begins. With two fields in the first spec the list is 0, 1, ~0, so the
					// second spec starts at 3.
					const uint32_t FieldSet = uint32_t(FieldSets.size());
					for (const auto& [Name, Value] : Spec->Fields)
					{
						if (Value.IsHolding<VtArray<VtValue>>())
						{
							continue; // untyped lists of unknown metadata have no binary form here
						}
						Fields.push_back({TokenIndex(Name), Pack(Value)});
						// Fields are not shared between specs: each one gets a new row, so the
						// index is simply that of the last row.
						FieldSets.push_back(uint32_t(Fields.size() - 1));
					}
					// Ends the set. A spec without fields still gets this terminator, so its start
					// index stays valid.
					FieldSets.push_back(~0u);
					Specs.push_back({PathIndices.at(Path), FieldSet, uint32_t(Spec->Type)});
				}
				std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> Sections;
				// Runs the body and records the range of bytes it appended. Sections start only
				// after every field is packed, because packing still adds to the tokens, strings
				// and field rows written below.
				auto Section = [&](const char* Name, auto&& Body)
				{
					const uint64_t Start = Out.size();
					Body();
					Sections.push_back({Name, {Start, Out.size() - Start}});
				};
				Section("TOKENS", [&] {
					std::string Text;
					for (const TfToken& Token : Tokens)
					{
						Text += Token.GetString();
						Text += '\0';
					}
					// The number of tokens and the unpacked size come first, since the block
					// itself records only its compressed size.
					Pod(uint64_t(Tokens.size()));
					Pod(uint64_t(Text.size()));
					Block(Text);
				});
				Section("STRINGS", [&] {
					Pod(uint64_t(Strings.size()));
					for (uint32_t Index : Strings)
					{
						Pod(Index);
					}
				});
				Section("FIELDS", [&] {
					Pod(uint64_t(Fields.size()));
					std::vector<int32_t> Names;
					// The 64-bit value representations are compressed as raw bytes, while the name
					// indices go through the integer coding.
					std::string Reps;
					for (const auto& [Name, Rep] : Fields)
					{
						Names.push_back(int32_t(Name));
						Reps.append(reinterpret_cast<const char*>(&Rep), sizeof(Rep));
					}
					Ints(Names);
					Block(Reps);
				});
				Section("FIELDSETS", [&] {
					Pod(uint64_t(FieldSets.size()));
					// The terminator ~0 becomes -1 in the signed type, with the same bits.
					Ints(std::vector<int32_t>(FieldSets.begin(), FieldSets.end()));
				});
				Section("PATHS", [&] {
					// Both counts are equal because each path in the order is encoded exactly
					// once.
					Pod(uint64_t(PathOrder.size()));
					Pod(uint64_t(PathOrder.size()));
					std::vector<int32_t> Indices;
					for (size_t Index = 0; Index < PathOrder.size(); ++Index)
					{
						// Paths are numbered in the order they are laid out, so the index column
						// is just 0, 1, 2 and so on.
						Indices.push_back(int32_t(Index));
					}
					Ints(Indices);
					Ints(ElementTokens);
					Ints(Jumps);
				});
				Section("SPECS", [&] {
					Pod(uint64_t(Specs.size()));
					std::vector<int32_t> Paths, Sets, Types;
					for (const FSpecRow& Row : Specs)
					{
						Paths.push_back(int32_t(Row.Path));
						Sets.push_back(int32_t(Row.FieldSet));
						Types.push_back(int32_t(Row.Type));
					}
					Ints(Paths);
					Ints(Sets);
					Ints(Types);
				});
				const uint64_t Toc = Out.size();
				Pod(uint64_t(Sections.size()));
				for (const auto& [Name, Range] : Sections)
				{
					// Names are padded with zeros to a fixed width. A new section name must not be
					// longer than SectionNameSize, or the copy runs past the label.
					char Label[SectionNameSize] = {};
					std::memcpy(Label, Name.data(), Name.size());
					Out.append(Label, SectionNameSize);
					Pod(Range.first);
					Pod(Range.second);
				}
				// Fills in the header slot at byte 16, as the position of the table of contents is
				// known only now.
				std::memcpy(Out.data() + 16, &Toc, sizeof(Toc));
				return Out;
			}

		private:
			const SdfLayer& Layer;
			FCrateOptions Options;
			std::string Out;
			std::vector<TfToken> Tokens;
			std::unordered_map<std::string, uint32_t> TokenIndices;
			// Each entry is an index into Tokens, so a string is reached in two steps: string
			// index, token index, text.
			std::vector<uint32_t> Strings;
			std::unordered_map<std::string, uint32_t> StringIndices;
			std::vector<SdfPath> PathOrder;
			std::unordered_map<SdfPath, uint32_t, SdfPath::Hash> PathIndices;
			// Runs parallel to PathOrder, as does Jumps. A negative entry marks a property, and
			// the root has 0.
			std::vector<int32_t> ElementTokens;
			std::vector<int32_t> Jumps;
			// Name token index and packed value representation, one pair per field row.
			std::vector<std::pair<uint32_t, uint64_t>> Fields;
			std::vector<uint32_t> FieldSets;

			// Appends the value's memory as it stands, so the host's byte order ends up in the
			// output.
			template <class T>
			void Pod(const T& Value)
			{
				Out.append(reinterpret_cast<const char*>(&Value), sizeof(T));
			}

			// The size prefix counts the compressed bytes, including the leading byte that
			// Compress adds.
			void Block(const std::string& Bytes)
			{
				const std::string Packed = Compress(Bytes);
				Pod(uint64_t(Packed.size()));
				Out += Packed;
			}

			template <class Int>
			void Ints(const std::vector<Int>& Values)
			{
				Block(EncodeInts(Values));
			}

			// Returns the existing index or adds the token at the end. Indices never change once
			// given out, so they can be written into value data before the token table itself is.
			uint32_t TokenIndex(const TfToken& Token)
			{
				const auto Found = TokenIndices.find(Token.GetString());
				if (Found != TokenIndices.end())
				{
					return Found->second;
				}
				Tokens.push_back(Token);
				return TokenIndices[Token.GetString()] = uint32_t(Tokens.size() - 1);
			}

			// Returns an index into Strings, not into Tokens; mixing the two would make a value
			// point at the wrong text.
			uint32_t StringIndex(const std::string& Text)
			{
				const auto Found = StringIndices.find(Text);
				if (Found != StringIndices.end())
				{
					return Found->second;
				}
				Strings.push_back(TokenIndex(TfToken(Text)));
				return StringIndices[Text] = uint32_t(Strings.size() - 1);
			}

			uint32_t PathIndex(const SdfPath& Path)
			{
				const auto Found = PathIndices.find(Path);
				if (Found != PathIndices.end())
				{
					return Found->second;
				}
				// Every path a value names was put in the tree before it was laid out.
				return 0;
			}

			// Paths by parent, in the order they were registered, which is also the order Visit
			// lays siblings out.
			std::map<SdfPath, std::vector<SdfPath>> Children;
			std::set<SdfPath> Known;

			// Adds a path with its missing ancestors, parent first, so every path in the tree can
			// be reached from the root. Known makes repeated calls harmless: a path enters its
			// parent's list once.
			void Register(const SdfPath& Path)
			{
				if (Path.IsEmpty() || Known.count(Path))
				{
					return;
				}
				Known.insert(Path);
				if (!Path.IsAbsoluteRootPath())
				{
					const SdfPath Parent = Path.GetParentPath();
					Register(Parent);
					Children[Parent].push_back(Path);
				}
			}

			void CollectPaths()
			{
				std::vector<SdfPath> SpecPaths;
				Layer.Traverse(SdfPath::AbsoluteRootPath(), [&SpecPaths](const SdfPath& Path) { SpecPaths.push_back(Path); });
				// Sorting makes sibling order independent of the traversal order. Paths that only
				// values name are registered later and follow the siblings that have specs.
				std::sort(SpecPaths.begin(), SpecPaths.end());
				Register(SdfPath::AbsoluteRootPath());
				for (const SdfPath& Path : SpecPaths)
				{
					Register(Path);
				}
				// Values name paths too (targets, connections, references): give them entries in the tree.
				for (const SdfPath& Path : SpecPaths)
				{
					for (const auto& [Name, Value] : Layer.GetSpec(Path)->Fields)
					{
						ForEachPath(Value, [this](const SdfPath& Named) { Register(Named); });
					}
				}
				Visit(SdfPath::AbsoluteRootPath(), false);
			}

			// Calls the function for each path in the list edits of targets, references and
			// payloads. Other value types pass through without a call.
			template <class F>
			static void ForEachPath(const VtValue& Value, F&& Function)
			{
				if (Value.IsHolding<SdfPathListOp>())
				{
					const SdfPathListOp& Op = Value.UncheckedGet<SdfPathListOp>();
					for (SdfListOpType Type : {SdfListOpTypeExplicit, SdfListOpTypeAdded, SdfListOpTypeDeleted, SdfListOpTypeOrdered,
							 SdfListOpTypePrepended, SdfListOpTypeAppended})
					{
						for (const SdfPath& Path : Op.GetItems(Type))
						{
							Function(Path);
						}
					}
				}
				const auto Arcs = [&Function](const auto& Op)
				{
					for (SdfListOpType Type : {SdfListOpTypeExplicit, SdfListOpTypeAdded, SdfListOpTypeDeleted, SdfListOpTypeOrdered,
							 SdfListOpTypePrepended, SdfListOpTypeAppended})
					{
						for (const auto& Arc : Op.GetItems(Type))
						{
							// A reference or payload may leave out the prim path to mean the
							// target layer's default prim, and then there is no path to register.
							if (!Arc.GetPrimPath().IsEmpty())
							{
								Function(Arc.GetPrimPath());
							}
						}
					}
				};
				if (Value.IsHolding<SdfReferenceListOp>())
				{
					Arcs(Value.UncheckedGet<SdfReferenceListOp>());
				}
				if (Value.IsHolding<SdfPayloadListOp>())
				{
					Arcs(Value.UncheckedGet<SdfPayloadListOp>());
				}
			}

			// Lays out the tree depth first; returns nothing, fills the jump of each entry.
			void Visit(const SdfPath& Path, bool bHasSibling)
			{
				// The entry's own slot in the three parallel lists is taken before any child is
				// visited, so children directly follow their parent.
				const size_t Index = PathOrder.size();
				PathOrder.push_back(Path);
				PathIndices[Path] = uint32_t(Index);
				int32_t Element = 0;
				if (!Path.IsAbsoluteRootPath())
				{
					// The element text of a property starts with a dot, which is dropped. The
					// negated token index then tells it from a prim: with token 7, a property
					// stores -7 and a prim 7.
					const std::string ElementText = Path.GetElementString();
					Element = Path.IsPropertyPath() ? -int32_t(TokenIndex(TfToken(ElementText.substr(1))))
													: int32_t(TokenIndex(TfToken(ElementText)));
				}
				ElementTokens.push_back(Element);
				// A placeholder, as the distance to the next sibling depends on how many
				// descendants the loop below lays out.
				Jumps.push_back(0);
				const auto Found = Children.find(Path);
				const bool bHasChild = Found != Children.end() && !Found->second.empty();
				if (bHasChild)
				{
					const std::vector<SdfPath> Kids = Found->second;
					for (size_t Kid = 0; Kid < Kids.size(); ++Kid)
					{
						Visit(Kids[Kid], Kid + 1 < Kids.size());
					}
				}
				if (bHasChild && bHasSibling)
				{
					// With both a child and a sibling, the child is the next entry and the jump
					// leads to the sibling. For /, /A, /A/B, /C the entry /A at index 1 gets 4 - 1
					// - 1 = 2, which leads to /C at 3. The other cases need no distance: -1 is a
					// child only, 0 a sibling only, -2 neither.
					Jumps[Index] = int32_t(PathOrder.size() - Index);
				}
				else if (bHasChild)
				{
					Jumps[Index] = -1;
				}
				else if (bHasSibling)
				{
					Jumps[Index] = 0;
				}
				else
				{
					Jumps[Index] = -2;
				}
			}

			uint64_t Offset() const { return Out.size(); }

			// True for whole numbers that fit a signed byte. NaN fails the first comparison and
			// infinities fail the range, so neither is ever squeezed into a byte.
			template <class T>
			static bool IsSmallInt(T Value)
			{
				const double D = double(Value);
				return D == std::floor(D) && D >= -128 && D <= 127;
			}

			uint64_t Raw(uint32_t Type, const void* Data, size_t Size)
			{
				const uint64_t At = Offset();
				Out.append(static_cast<const char*>(Data), Size);
				// The three flags stand for a value held in the payload itself, an array, and
				// compressed data. With the first one false the payload is a file offset.
				return MakeRep(Type, false, false, false, At);
			}

			// Vectors whose components are all small whole numbers fit in the payload, one byte
			// each, first component lowest: (1, -2, 3) becomes 0x03FE01. Other vectors are written
			// out in full.
			template <class V>
			uint64_t Tuple(uint32_t Type, const V& Value)
			{
				bool bSmall = true;
				for (size_t I = 0; I < V::dimension; ++I)
				{
					bSmall = bSmall && IsSmallInt(double(Value[I]));
				}
				if (bSmall)
				{
					uint64_t Payload = 0;
					for (size_t I = 0; I < V::dimension; ++I)
					{
						const int8_t Part = int8_t(double(Value[I]));
						// The step through uint8_t stops a negative component from extending its
						// sign over the bytes of its neighbours.
						Payload |= uint64_t(uint8_t(Part)) << (8 * I);
					}
					return MakeRep(Type, true, false, false, Payload);
				}
				return Raw(Type, Value.data(), sizeof(V));
			}

			// Only the diagonal is stored when everything off it is zero and the diagonal holds
			// small whole numbers; a 4 by 4 identity becomes 0x01010101. One other element sends
			// the whole matrix out of line as doubles.
			template <size_t N, class M>
			uint64_t Matrix(uint32_t Type, const M& Value)
			{
				bool bDiagonal = true;
				for (size_t R = 0; R < N; ++R)
				{
					for (size_t C = 0; C < N; ++C)
					{
						bDiagonal = bDiagonal && (R == C ? IsSmallInt(Value[R][C]) : Value[R][C] == 0.0);
					}
				}
				if (bDiagonal)
				{
					uint64_t Payload = 0;
					for (size_t I = 0; I < N; ++I)
					{
						Payload |= uint64_t(uint8_t(int8_t(Value[I][I]))) << (8 * I);
					}
					return MakeRep(Type, true, false, false, Payload);
				}
				return Raw(Type, Value.data(), sizeof(double) * N * N);
			}

			void Element(const TfToken& Value) { Pod(TokenIndex(Value)); }
			void Element(const std::string& Value) { Pod(StringIndex(Value)); }
			void Element(const SdfPath& Value) { Pod(PathIndex(Value)); }
			// An asset path value is stored as a token index, unlike plain strings, which go
			// through the string table.
			void Element(const SdfAssetPath& Value) { Pod(TokenIndex(TfToken(Value.GetAuthoredPath()))); }
			void Element(const SdfLayerOffset& Value)
			{
				Pod(Value.GetOffset());
				Pod(Value.GetScale());
			}
			void Element(const SdfReference& Value)
			{
				// The asset path of a reference is a plain string, so this picks the string
				// overload and writes a string index.
				Element(Value.GetAssetPath());
				Element(Value.GetPrimPath());
				Element(Value.GetLayerOffset());
				DictionaryBody(Value.GetCustomData());
			}
			void Element(const SdfPayload& Value)
			{
				Element(Value.GetAssetPath());
				Element(Value.GetPrimPath());
				Element(Value.GetLayerOffset());
			}
			// Fixes the size at one byte. Integers do not land here, because the template below
			// matches them exactly without a conversion.
			void Element(bool Value) { Pod(uint8_t(Value ? 1 : 0)); }
			template <class T>
			void Element(const T& Value)
			{
				Pod(Value);
			}

			template <class T>
			void Vector(const std::vector<T>& Items)
			{
				Pod(uint64_t(Items.size()));
				for (const T& Item : Items)
				{
					Element(Item);
				}
			}

			// Each key is followed by its value in nested form, whose data can have any length, so
			// entries can only be walked in order.
			void DictionaryBody(const VtDictionary& Dictionary)
			{
				Pod(uint64_t(Dictionary.size()));
				for (const auto& [Key, Value] : Dictionary)
				{
					Element(Key);
					Nested(Value);
				}
			}

			// Writes a jump, then whatever data the value needs, then its representation. The jump
			// is counted from its own position: 8 for an inlined bool, which adds no data, and 16
			// for a 64-bit integer.
			void Nested(const VtValue& Value)
			{
				const uint64_t At = Offset();
				Pod(int64_t(0));
				const uint64_t Rep = Pack(Value);
				const int64_t Distance = int64_t(Offset() - At);
				// Addressed by offset, not by a saved pointer, because packing may have made the
				// buffer reallocate.
				std::memcpy(Out.data() + At, &Distance, sizeof(Distance));
				Pod(Rep);
			}

			// One header byte says which lists follow, so empty ones are left out. An explicit
			// edit always writes its list, even with no items, which keeps "explicitly nothing"
			// apart from "no edit".
			template <class T>
			uint64_t ListOp(uint32_t Type, const SdfListOp<T>& Op)
			{
				const uint64_t At = Offset();
				uint8_t Header = Op.IsExplicit() ? (ListOpIsExplicit | ListOpHasExplicit) : 0;
				const std::pair<uint8_t, SdfListOpType> Parts[] = {{ListOpHasAdded, SdfListOpTypeAdded},
					{ListOpHasPrepended, SdfListOpTypePrepended}, {ListOpHasAppended, SdfListOpTypeAppended},
					{ListOpHasDeleted, SdfListOpTypeDeleted}, {ListOpHasOrdered, SdfListOpTypeOrdered}};
				for (const auto& [Bit, Kind] : Parts)
				{
					if (!Op.GetItems(Kind).empty())
					{
						Header |= Bit;
					}
				}
				Pod(Header);
				if (Op.IsExplicit())
				{
					Vector(Op.GetExplicitItems());
				}
				// Must go through the kinds in this fixed order, as nothing but the header bits
				// tells the lists apart.
				for (const auto& [Bit, Kind] : Parts)
				{
					if (Header & Bit)
					{
						Vector(Op.GetItems(Kind));
					}
				}
				return MakeRep(Type, false, false, false, At);
			}

			template <class T>
			uint64_t Array(uint32_t Type, const VtArray<T>& Values)
			{
				if (Values.empty())
				{
					// An empty array has no data. Offset 0 cannot be mistaken for a real position,
					// since the header occupies it.
					return MakeRep(Type, false, true, false, 0);
				}
				const uint64_t At = Offset();
				Pod(uint64_t(Values.size()));
				constexpr bool bIntegral = std::is_same_v<T, int> || std::is_same_v<T, unsigned int> || std::is_same_v<T, int64_t> ||
					std::is_same_v<T, uint64_t>;
				constexpr bool bFloating = std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, GfHalf>;
				const bool bCompress = Options.bCompressArrays && Values.size() >= MinCompressedArraySize;
				if constexpr (bIntegral)
				{
					if (bCompress)
					{
						if constexpr (sizeof(T) == 4)
						{
							// Copying the bits into a signed vector of the same width lets
							// unsigned arrays share the signed coding without changing a bit.
							std::vector<int32_t> Ints(Values.size());
							std::memcpy(Ints.data(), Values.cdata(), Values.size() * 4);
							Block(EncodeInts(Ints));
						}
						else
						{
							std::vector<int64_t> Ints(Values.size());
							std::memcpy(Ints.data(), Values.cdata(), Values.size() * 8);
							Block(EncodeInts(Ints));
						}
						return MakeRep(Type, false, true, true, At);
					}
				}
				// Resolved at compile time, since the conversions to float below would not compile
				// for element types such as strings.
				if constexpr (bFloating)
				{
					if (bCompress)
					{
						bool bWhole = true;
						std::vector<int32_t> Ints;
						std::map<double, uint32_t> Distinct;
						for (const T& Value : Values)
						{
							const double D = double(float(Value));
							bWhole = bWhole && D == std::floor(D) && std::fabs(D) < 1e9;
							// Once one value fails the test the integer form is ruled out and this
							// list is not used. Adding 0 avoids converting a number that int32_t
							// cannot hold.
							Ints.push_back(bWhole ? int32_t(D) : 0);
							// Stops collecting once a table would no longer pay off. For 16 values
							// the limit is 4, and the fifth distinct one ends the search. Each
							// value keeps the index of its first appearance.
							if (Distinct.size() <= Values.size() / 4)
							{
								Distinct.emplace(double(Value), uint32_t(Distinct.size()));
							}
						}
						if (bWhole)
						{
							Pod('i');
							Block(EncodeInts(Ints));
							return MakeRep(Type, false, true, true, At);
						}
						// Passing this test also means the collection was never cut short, so the
						// lookup below finds every value. Eight times 0.5 and eight times 1.5 give
						// a table of two and the indices 0 and 1.
						if (Distinct.size() <= Values.size() / 4)
						{
							Pod('t');
							std::vector<T> Table(Distinct.size());
							for (const auto& [Value, Index] : Distinct)
							{
								Table[Index] = T(Value);
							}
							Pod(uint32_t(Table.size()));
							Out.append(reinterpret_cast<const char*>(Table.data()), Table.size() * sizeof(T));
							std::vector<int32_t> Indices;
							for (const T& Value : Values)
							{
								Indices.push_back(int32_t(Distinct.at(double(Value))));
							}
							Block(EncodeInts(Indices));
							return MakeRep(Type, false, true, true, At);
						}
					}
				}
				// Also reached by long arrays for which neither compact form fits. No marker byte
				// has been written by then, so the count is followed directly by plain elements.
				for (const T& Value : Values)
				{
					Element(Value);
				}
				return MakeRep(Type, false, true, false, At);
			}

			// Returns the rounded value next to its bits, so that a caller with a double can check
			// whether rounding lost anything.
			template <class T>
			static float AsFloatBits(T Value, uint64_t* OutBits)
			{
				const float F = float(Value);
				uint32_t Bits;
				std::memcpy(&Bits, &F, 4);
				*OutBits = Bits;
				return F;
			}

			// Turns a value into its 64-bit representation, first appending any data that does not
			// fit in the payload. Callers that write a fixed layout must therefore pack first and
			// write the result after, as Nested does.
			uint64_t Pack(const VtValue& V)
			{
				uint64_t Bits = 0;
#define TESKU_ARRAY(CppType, Enum) \
	if (V.IsHolding<VtArray<CppType>>()) return Array(Enum, V.UncheckedGet<VtArray<CppType>>());
				TESKU_ARRAY(bool, Bool) TESKU_ARRAY(unsigned char, UChar) TESKU_ARRAY(int, Int) TESKU_ARRAY(unsigned int, UInt)
				TESKU_ARRAY(int64_t, Int64) TESKU_ARRAY(uint64_t, UInt64) TESKU_ARRAY(GfHalf, Half) TESKU_ARRAY(float, Float)
				TESKU_ARRAY(double, Double) TESKU_ARRAY(std::string, String) TESKU_ARRAY(TfToken, Token)
				TESKU_ARRAY(SdfAssetPath, AssetPath) TESKU_ARRAY(GfMatrix2d, Matrix2d) TESKU_ARRAY(GfMatrix3d, Matrix3d)
				TESKU_ARRAY(GfMatrix4d, Matrix4d) TESKU_ARRAY(GfQuatd, Quatd) TESKU_ARRAY(GfQuatf, Quatf) TESKU_ARRAY(GfQuath, Quath)
				TESKU_ARRAY(GfVec2d, Vec2d) TESKU_ARRAY(GfVec2f, Vec2f) TESKU_ARRAY(GfVec2h, Vec2h) TESKU_ARRAY(GfVec2i, Vec2i)
				TESKU_ARRAY(GfVec3d, Vec3d) TESKU_ARRAY(GfVec3f, Vec3f) TESKU_ARRAY(GfVec3h, Vec3h) TESKU_ARRAY(GfVec3i, Vec3i)
				TESKU_ARRAY(GfVec4d, Vec4d) TESKU_ARRAY(GfVec4f, Vec4f) TESKU_ARRAY(GfVec4h, Vec4h) TESKU_ARRAY(GfVec4i, Vec4i)
				TESKU_ARRAY(SdfTimeCode, TimeCode)
#undef TESKU_ARRAY
				if (V.IsHolding<bool>()) return MakeRep(Bool, true, false, false, V.UncheckedGet<bool>() ? 1 : 0);
				if (V.IsHolding<unsigned char>()) return MakeRep(UChar, true, false, false, V.UncheckedGet<unsigned char>());
				// The unsigned cast keeps a negative number from setting the bits above the low
				// 32, where type and flags live.
				if (V.IsHolding<int>()) return MakeRep(Int, true, false, false, uint32_t(V.UncheckedGet<int>()));
				if (V.IsHolding<unsigned int>()) return MakeRep(UInt, true, false, false, V.UncheckedGet<unsigned int>());
				// A full 64-bit integer leaves no room for the type and flags, so it goes out of
				// line whatever its value.
				if (V.IsHolding<int64_t>()) return Raw(Int64, &V.UncheckedGet<int64_t>(), 8);
				if (V.IsHolding<uint64_t>()) return Raw(UInt64, &V.UncheckedGet<uint64_t>(), 8);
				if (V.IsHolding<GfHalf>()) return MakeRep(Half, true, false, false, V.UncheckedGet<GfHalf>().GetBits());
				if (V.IsHolding<float>())
				{
					AsFloatBits(V.UncheckedGet<float>(), &Bits);
					return MakeRep(Float, true, false, false, Bits);
				}
				if (V.IsHolding<double>() || V.IsHolding<SdfTimeCode>())
				{
					const uint32_t Type = V.IsHolding<double>() ? Double : TimeCode;
					const double D = V.IsHolding<double>() ? V.UncheckedGet<double>() : V.UncheckedGet<SdfTimeCode>().GetValue();
					// Doubles that survive the trip through float are inlined: 0.5 is stored as
					// 0x3F000000, while 0.1 needs its 8 bytes. NaN is unequal to itself and so is
					// written in full.
					if (double(AsFloatBits(D, &Bits)) == D)
					{
						return MakeRep(Type, true, false, false, Bits);
					}
					return Raw(Type, &D, 8);
				}
				if (V.IsHolding<std::string>()) return MakeRep(String, true, false, false, StringIndex(V.UncheckedGet<std::string>()));
				if (V.IsHolding<TfToken>()) return MakeRep(Token, true, false, false, TokenIndex(V.UncheckedGet<TfToken>()));
				if (V.IsHolding<SdfAssetPath>())
				{
					return MakeRep(AssetPath, true, false, false, TokenIndex(TfToken(V.UncheckedGet<SdfAssetPath>().GetAuthoredPath())));
				}
				if (V.IsHolding<GfVec2d>()) return Tuple(Vec2d, V.UncheckedGet<GfVec2d>());
				if (V.IsHolding<GfVec2f>()) return Tuple(Vec2f, V.UncheckedGet<GfVec2f>());
				if (V.IsHolding<GfVec2h>()) return Tuple(Vec2h, V.UncheckedGet<GfVec2h>());
				if (V.IsHolding<GfVec2i>()) return Tuple(Vec2i, V.UncheckedGet<GfVec2i>());
				if (V.IsHolding<GfVec3d>()) return Tuple(Vec3d, V.UncheckedGet<GfVec3d>());
				if (V.IsHolding<GfVec3f>()) return Tuple(Vec3f, V.UncheckedGet<GfVec3f>());
				if (V.IsHolding<GfVec3h>()) return Tuple(Vec3h, V.UncheckedGet<GfVec3h>());
				if (V.IsHolding<GfVec3i>()) return Tuple(Vec3i, V.UncheckedGet<GfVec3i>());
				if (V.IsHolding<GfVec4d>()) return Tuple(Vec4d, V.UncheckedGet<GfVec4d>());
				if (V.IsHolding<GfVec4f>()) return Tuple(Vec4f, V.UncheckedGet<GfVec4f>());
				if (V.IsHolding<GfVec4h>()) return Tuple(Vec4h, V.UncheckedGet<GfVec4h>());
				if (V.IsHolding<GfVec4i>()) return Tuple(Vec4i, V.UncheckedGet<GfVec4i>());
				if (V.IsHolding<GfMatrix2d>()) return Matrix<2>(Matrix2d, V.UncheckedGet<GfMatrix2d>());
				if (V.IsHolding<GfMatrix3d>()) return Matrix<3>(Matrix3d, V.UncheckedGet<GfMatrix3d>());
				if (V.IsHolding<GfMatrix4d>()) return Matrix<4>(Matrix4d, V.UncheckedGet<GfMatrix4d>());
				if (V.IsHolding<GfQuatd>()) return Raw(Quatd, &V.UncheckedGet<GfQuatd>(), sizeof(GfQuatd));
				if (V.IsHolding<GfQuatf>()) return Raw(Quatf, &V.UncheckedGet<GfQuatf>(), sizeof(GfQuatf));
				if (V.IsHolding<GfQuath>()) return Raw(Quath, &V.UncheckedGet<GfQuath>(), sizeof(GfQuath));
				if (V.IsHolding<SdfSpecifier>()) return MakeRep(Specifier, true, false, false, uint32_t(V.UncheckedGet<SdfSpecifier>()));
				if (V.IsHolding<SdfVariability>()) return MakeRep(Variability, true, false, false, uint32_t(V.UncheckedGet<SdfVariability>()));
				if (V.IsHolding<SdfPermission>()) return MakeRep(Permission, true, false, false, uint32_t(V.UncheckedGet<SdfPermission>()));
				if (V.IsHolding<SdfValueBlock>()) return MakeRep(ValueBlock, true, false, false, 0);
				if (V.IsHolding<VtDictionary>())
				{
					const VtDictionary& Dictionary = V.UncheckedGet<VtDictionary>();
					if (Dictionary.empty())
					{
						// The enum name needs its namespace here because the local variable hides
						// it.
						return MakeRep(Sdf_Crate::Dictionary, true, false, false, 0);
					}
					const uint64_t At = Offset();
					DictionaryBody(Dictionary);
					return MakeRep(Sdf_Crate::Dictionary, false, false, false, At);
				}
				if (V.IsHolding<SdfTokenListOp>()) return ListOp(TokenListOp, V.UncheckedGet<SdfTokenListOp>());
				if (V.IsHolding<SdfStringListOp>()) return ListOp(StringListOp, V.UncheckedGet<SdfStringListOp>());
				if (V.IsHolding<SdfPathListOp>()) return ListOp(PathListOp, V.UncheckedGet<SdfPathListOp>());
				if (V.IsHolding<SdfReferenceListOp>()) return ListOp(ReferenceListOp, V.UncheckedGet<SdfReferenceListOp>());
				if (V.IsHolding<SdfPayloadListOp>()) return ListOp(PayloadListOp, V.UncheckedGet<SdfPayloadListOp>());
				if (V.IsHolding<SdfIntListOp>()) return ListOp(IntListOp, V.UncheckedGet<SdfIntListOp>());
				const auto VectorRep = [this](uint32_t Type, const auto& Items)
				{
					const uint64_t At = Offset();
					Vector(Items);
					return MakeRep(Type, false, false, false, At);
				};
				if (V.IsHolding<std::vector<TfToken>>()) return VectorRep(TokenVector, V.UncheckedGet<std::vector<TfToken>>());
				if (V.IsHolding<std::vector<std::string>>()) return VectorRep(StringVector, V.UncheckedGet<std::vector<std::string>>());
				if (V.IsHolding<SdfPathVector>()) return VectorRep(PathVector, V.UncheckedGet<SdfPathVector>());
				if (V.IsHolding<std::vector<double>>()) return VectorRep(DoubleVector, V.UncheckedGet<std::vector<double>>());
				if (V.IsHolding<SdfLayerOffsetVector>()) return VectorRep(LayerOffsetVector, V.UncheckedGet<SdfLayerOffsetVector>());
				if (V.IsHolding<SdfVariantSelectionMap>())
				{
					const uint64_t At = Offset();
					const auto& Map = V.UncheckedGet<SdfVariantSelectionMap>();
					Pod(uint64_t(Map.size()));
					for (const auto& [Set, Variant] : Map)
					{
						Element(Set);
						Element(Variant);
					}
					return MakeRep(VariantSelectionMap, false, false, false, At);
				}
				// A single path is written as a path vector with one element.
				if (V.IsHolding<SdfPath>()) return VectorRep(PathVector, SdfPathVector{V.UncheckedGet<SdfPath>()});
				if (V.IsHolding<FTimeSampleMap>())
				{
					// The times as a nested double array, then a jump over the values' data to
					// their count and representations.
					const FTimeSampleMap& Samples = V.UncheckedGet<FTimeSampleMap>();
					const uint64_t At = Offset();
					VtArray<double> Times;
					for (const auto& [Time, Value] : Samples)
					{
						Times.push_back(Time);
					}
					Nested(VtValue(Times));
					const uint64_t ValuesAt = Offset();
					Pod(int64_t(0));
					// Representations are gathered first and written together, because packing a
					// value may append data that would otherwise land between them.
					std::vector<uint64_t> Reps;
					for (const auto& [Time, Value] : Samples)
					{
						Reps.push_back(Pack(Value));
					}
					// The jump spans its own 8 bytes and the values' data, so it is 8 when every
					// sample is inlined.
					const int64_t Distance = int64_t(Offset() - ValuesAt);
					std::memcpy(Out.data() + ValuesAt, &Distance, sizeof(Distance));
					Pod(uint64_t(Reps.size()));
					for (const uint64_t Rep : Reps)
					{
						Pod(Rep);
					}
					return MakeRep(TimeSamples, false, false, false, At);
				}
				// Any type not matched above becomes a value block, so its content does not reach
				// the output. Support for a new type needs a branch before this line.
				return MakeRep(ValueBlock, true, false, false, 0);
			}
		};
	}

	std::string EncodeInts32(const std::vector<int32_t>& Values)
	{
		return EncodeInts(Values);
	}

	// The leading 0 marks a single chunk. The input size is passed to LZ4 as an int, so the bytes
	// must fit into one LZ4 block.
	std::string Compress(const std::string& Bytes)
	{
		std::string Out(size_t(LZ4_compressBound(int(Bytes.size()))) + 1, '\0');
		Out[0] = 0;
		const int Size = LZ4_compress_default(Bytes.data(), Out.data() + 1, int(Bytes.size()), int(Out.size() - 1));
		// The buffer was sized for the worst case; this cuts it to the bytes produced plus the
		// leading one.
		Out.resize(size_t(Size) + 1);
		return Out;
	}

	std::string WriteCrate(const SdfLayer& Layer, const FCrateOptions& Options)
	{
		FCrateWriter Writer(Layer, Options);
		return Writer.Write();
	}

	SdfLayerRefPtr ParseText(const std::string& Text, std::string* OutError)
	{
		SdfLayerRefPtr Layer = SdfLayer::CreateAnonymous("fixture");
		// Set before the import so that it covers the errors posted while parsing.
		TfErrorMark Mark;
		if (!Layer->ImportFromString(Text))
		{
			if (OutError)
			{
				*OutError = Mark.GetFirstCommentary();
			}
			return nullptr;
		}
		return Layer;
	}

	std::string TextToCrate(const std::string& Text)
	{
		SdfLayerRefPtr Layer = ParseText(Text);
		// Text that does not parse gives an empty string, which no written crate can be, as that
		// has at least its header.
		return Layer ? WriteCrate(*Layer) : std::string();
	}

	// Builds the archive in one pass: local records go to the output while the matching central
	// records collect on the side and are appended after the last entry. Sizes and offsets are
	// 32-bit and the entry count 16-bit, so the archive must stay within those limits.
	std::string WriteZip(const std::vector<FZipEntry>& Entries, const FZipOptions& Options)
	{
		std::string Out;
		std::string Central;
		const auto Put16 = [](std::string& To, uint16_t Value) { To.append(reinterpret_cast<const char*>(&Value), 2); };
		const auto Put32 = [](std::string& To, uint32_t Value) { To.append(reinterpret_cast<const char*>(&Value), 4); };
		const uint16_t Method = Options.bMarkCompressed ? 8 : 0;
		for (const FZipEntry& Entry : Entries)
		{
			const uint32_t Crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(Entry.Data.data()), uInt(Entry.Data.size())));
			// Taken before the local header is written, because the central record has to point at
			// that header and not at the data.
			const uint32_t LocalOffset = uint32_t(Out.size());
			// Where the data would start without an extra field: after the fixed 30 bytes of the
			// local header and the name.
			size_t DataAt = Out.size() + 30 + Entry.Name.size();
			size_t Padding = 0;
			if (Options.bAlign && DataAt % 64 != 0)
			{
				Padding = 64 - DataAt % 64;
				// An extra field needs 4 bytes for its id and length, so a smaller gap grows by a
				// full 64. A 10-byte name in the first entry gives 40, hence 24 bytes of padding;
				// a start at 62 would need 2 and gets 66.
				if (Padding < 4)
				{
					Padding += 64;
				}
			}
			else if (!Options.bAlign && DataAt % 64 == 0)
			{
				Padding = 5; // a misaligned entry on purpose
			}
			std::string Extra;
			// Padding is either 0 or at least 4 here. For 24 bytes the field is the id, the length
			// 20 and 20 zeros.
			if (Padding >= 4)
			{
				Put16(Extra, 0x1986);
				Put16(Extra, uint16_t(Padding - 4));
				Extra.append(Padding - 4, '\0');
			}
			else
			{
				Extra.append(Padding, '\0');
			}
			// Local and central records share their middle part. The central one adds a version in
			// front and the comment length, disk number, attributes and local offset behind.
			const auto Header = [&](std::string& To, bool bCentral)
			{
				Put32(To, bCentral ? 0x02014b50u : 0x04034b50u);
				if (bCentral)
				{
					Put16(To, 20);
				}
				Put16(To, 20);
				Put16(To, 0);
				Put16(To, Method);
				Put16(To, 0);
				// A DOS date with month 1 and day 1 (1 << 5 | 1), since a zero month or day would
				// not be valid.
				Put16(To, 0x21);
				Put32(To, Crc);
				// Compressed and plain size are the same, as the data is stored as given even when
				// the method says deflated.
				Put32(To, uint32_t(Entry.Data.size()));
				Put32(To, uint32_t(Entry.Data.size()));
				Put16(To, uint16_t(Entry.Name.size()));
				// The padding exists only in the local record, so the central one must declare no
				// extra field.
				Put16(To, bCentral ? 0 : uint16_t(Extra.size()));
				if (bCentral)
				{
					Put16(To, 0);
					Put16(To, 0);
					Put16(To, 0);
					Put32(To, 0);
					Put32(To, LocalOffset);
				}
				To += Entry.Name;
			};
			Header(Out, false);
			Out += Extra;
			Out += Entry.Data;
			Header(Central, true);
		}
		// Measured before the central directory is appended, since the end record has to state
		// where it begins.
		const uint32_t CentralOffset = uint32_t(Out.size());
		Out += Central;
		Put32(Out, 0x06054b50u);
		Put16(Out, 0);
		Put16(Out, 0);
		// The entry count appears twice: once for this disk and once for the whole archive, which
		// is a single disk.
		Put16(Out, uint16_t(Entries.size()));
		Put16(Out, uint16_t(Entries.size()));
		Put32(Out, uint32_t(Central.size()));
		Put32(Out, CentralOffset);
		Put16(Out, 0);
		return Out;
	}

	bool WriteFile(const std::string& Path, const std::string& Bytes)
	{
		std::ofstream File(Path, std::ios::binary | std::ios::trunc);
		File.write(Bytes.data(), std::streamsize(Bytes.size()));
		// If the file could not be opened the stream is already in a failed state, the write does
		// nothing and the result is false.
		return bool(File);
	}
}
