// The text layer writer: a layer's specs and fields as .usda text in the grammar the text reader
// takes, so that what it writes reads back into the same layer.
#include "Writer/UsdTestWriter.h"

#include "Writer/UsdTextValueWriter.h"

#include "pxr/base/tf/error.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"

#include "Sdf/LayerReaders.h"
#include "Sdf/ValueTypes.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>

// Write first groups the specs of the layer by parent, then spells the layer metadata and walks
// down from the root: PrimBody calls Prim, Attribute, Relationship and VariantSet, and the first
// and last of these call PrimBody again one or two levels deeper. Each spec splits its fields in
// two: structural ones shape the declaration, and the rest go through MetadataBlock into the
// bracketed block after it. The grouping in Children must be built before the walk starts. The
// first failure stops the walk, gains the path of its spec on the way up, and no text is handed
// out. The functions at the end wrap this for whole layers and for conversions from text or binary
// input.
PXR_NAMESPACE_USING_DIRECTIVE

namespace UsdTestWriter
{
	namespace
	{
		// The kind of spec a metadata field belongs to, which decides how its key is spelled and
		// typed. Variants count as Prim.
		enum class EOwner
		{
			Layer,
			Prim,
			Property
		};

		// The metadata keys the text reader reads with a type (the rest it reads untyped).
		const char* TypedMetadataName(const std::string& Key, EOwner Owner)
		{
			static const std::pair<const char*, const char*> Common[] = {{"documentation", "string"}, {"comment", "string"},
				{"customData", "dictionary"}, {"displayName", "string"}, {"hidden", "bool"}};
			static const std::pair<const char*, const char*> LayerKeys[] = {{"defaultPrim", "token"}, {"upAxis", "token"},
				{"metersPerUnit", "double"}, {"kilogramsPerUnit", "double"}, {"timeCodesPerSecond", "double"},
				{"framesPerSecond", "double"}, {"startTimeCode", "double"}, {"endTimeCode", "double"},
				{"customLayerData", "dictionary"}, {"owner", "string"}, {"colorConfiguration", "asset"},
				{"colorManagementSystem", "token"}, {"expressionVariables", "dictionary"}};
			static const std::pair<const char*, const char*> PrimKeys[] = {{"kind", "token"}, {"active", "bool"},
				{"instanceable", "bool"}, {"assetInfo", "dictionary"}, {"symmetryFunction", "token"}, {"clips", "dictionary"}};
			static const std::pair<const char*, const char*> PropertyKeys[] = {{"interpolation", "token"}, {"elementSize", "int"},
				{"allowedTokens", "token[]"}, {"colorSpace", "token"}, {"connectability", "token"}, {"renderType", "token"},
				{"sdrMetadata", "dictionary"}, {"bindMaterialAs", "token"}, {"displayGroup", "string"},
				{"unauthoredValuesIndex", "int"}, {"limits", "dictionary"}, {"assetInfo", "dictionary"}};
			// A generic lambda, because the tables have different lengths and so are different
			// array types.
			const auto Search = [&Key](const auto& Table) -> const char*
			{
				for (const auto& [Name, Type] : Table)
				{
					if (Key == Name)
					{
						return Type;
					}
				}
				return nullptr;
			};
			// The shared keys are tried for every owner before the owner's own table. "assetInfo"
			// is listed for prims and properties only, so on a layer the result is null and the
			// value is written untyped.
			if (const char* Type = Search(Common))
			{
				return Type;
			}
			switch (Owner)
			{
			case EOwner::Layer: return Search(LayerKeys);
			case EOwner::Prim: return Search(PrimKeys);
			case EOwner::Property: return Search(PropertyKeys);
			}
			return nullptr;
		}

		bool IsListOpWord(const std::string& Word)
		{
			// A metadata key with one of these names would look like the start of a list edit, so
			// MetadataEntry refuses it.
			return Word == "prepend" || Word == "append" || Word == "delete" || Word == "add" || Word == "reorder";
		}

		// Writes specs depth first: a prim's properties, then its children, variant sets and reorder statements.
		class FTextWriter : public FTextValueWriter
		{
		public:
			// Keeps only a pointer, so the layer must outlive the writer.
			explicit FTextWriter(const SdfLayer& InLayer) : Layer(&InLayer) {}

			bool Write(std::string* OutText)
			{
				// Must run before PrimBody, which finds children only through this index.
				IndexChildren();
				std::string Text = "#usda 1.0\n";
				const SdfPath& Root = SdfPath::AbsoluteRootPath();
				const Sdf_Spec* RootSpec = Layer->GetSpec(Root);
				std::string Metadata;
				// The layer must have a spec at the root path, since it is used here without a
				// test.
				if (!LayerMetadata(*RootSpec, Metadata))
				{
					return false;
				}
				if (!Metadata.empty())
				{
					Text += "(\n" + Metadata + ")\n";
				}
				std::string Body;
				// Text and body are built in local strings, and *OutText is set only once both are
				// complete, so a failure leaves it as it was.
				if (!PrimBody(Root, 0, Body))
				{
					return false;
				}
				*OutText = Text + Body;
				return true;
			}

		private:
			// Names the layer entry an error happened in, unless one below it already did.
			bool AtPath(const SdfPath& Path)
			{
				// An error that starts with "/" already names its spec. As a failure in /A.b
				// passes up through /A, only the first call adds "/A.b: " and the outer ones leave
				// it alone. The result is false in both cases.
				return Error.empty() || Error[0] == '/' ? false : Explain(Path.GetString() + ": ", "");
			}

			// ---- List edits ----

			static constexpr std::pair<const char*, SdfListOpType> EditWords[] = {{"delete", SdfListOpTypeDeleted},
				{"add", SdfListOpTypeAdded}, {"prepend", SdfListOpTypePrepended}, {"append", SdfListOpTypeAppended},
				{"reorder", SdfListOpTypeOrdered}};

			// One statement per part of the edit ("prepend" Head " = " items), Tail after the first;
			// an edit with no items at all is written as an empty prepend, which reads back as the same edit.
			template <class T, class F>
			bool ListOpStatements(const SdfListOp<T>& Op, int Level, const std::string& Head, const std::string& Tail,
				std::string& To, F&& Item)
			{
				// Tells whether a statement has been written yet, which decides both where Tail
				// goes and whether the empty prepend is needed.
				bool bAny = false;
				const auto Statement = [&](const char* Word, const std::vector<T>& Items)
				{
					// An explicit list has no word in front, so the space is left out with it. An
					// edit that deletes b and prepends a gives "delete Head = [b]" and then
					// "prepend Head = [a]".
					To += Indentation(Level) + (*Word ? std::string(Word) + ' ' : std::string()) + Head + " = ";
					if (!ItemList(Items, To, Item))
					{
						return false;
					}
					// Tail holds the metadata block of a relationship, which must appear once
					// however many statements follow.
					To += (bAny ? std::string() : Tail) + '\n';
					bAny = true;
					return true;
				};
				// Written even when the list is empty, since "= []" clears weaker opinions and
				// must not be lost.
				if (Op.IsExplicit())
				{
					if (!Statement("", Op.GetExplicitItems()))
					{
						return false;
					}
				}
				for (const auto& [Word, Type] : EditWords)
				{
					if (!Op.GetItems(Type).empty())
					{
						if (!Statement(Word, Op.GetItems(Type)))
						{
							return false;
						}
					}
				}
				return bAny || Statement("prepend", {});
			}

			// ---- Metadata ----

			// Metadata the text spells with its own syntax (list edits, variant selections, sublayers).
			bool SpecialMetadata(const TfToken& Field, const VtValue& Value, EOwner Owner, int Level, std::string& To, bool* bOutHandled)
			{
				*bOutHandled = true;
				// The handled flag starts out true, so each return below counts as handled; only
				// the end of the method clears it. The return value speaks of success alone, so
				// callers test it before the flag.
				const auto Want = [&](const char* TypeName)
				{
					return Fail("the field '" + Field.GetString() + "' holds a " + Value.GetTypeName() + ", not the " + TypeName + " the text form spells");
				};
				const auto Strings = [](const std::string& Item, std::string& Out) { return Quoted(Item, Out), true; };
				const auto Tokens = [](const TfToken& Item, std::string& Out) { return Quoted(Item.GetString(), Out), true; };
				const auto Paths = [this](const SdfPath& Item, std::string& Out) { return PathText(Item, Out); };
				// The field is stored as "documentation" but spelled "doc", for all owners.
				if (Field == SdfFieldKeys->Documentation)
				{
					if (!Value.IsHolding<std::string>())
					{
						return Want("string");
					}
					To += Indentation(Level) + "doc = ";
					Quoted(Value.UncheckedGet<std::string>(), To);
					To += '\n';
					return true;
				}
				if (Owner == EOwner::Layer && Field == SdfFieldKeys->SubLayers)
				{
					if (!Value.IsHolding<SdfStringVector>())
					{
						return Want("list of strings");
					}
					const SdfStringVector& SubLayers = Value.UncheckedGet<SdfStringVector>();
					// Offsets live in a field of their own and are matched to the sublayers by
					// index.
					const SdfLayerOffsetVector Offsets =
						Layer->GetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->SubLayerOffsets).GetWithDefault<SdfLayerOffsetVector>();
					To += Indentation(Level) + "subLayers = [";
					for (size_t Index = 0; Index < SubLayers.size(); ++Index)
					{
						To += Index ? ", " : "";
						// With two sublayers and one offset, the second gets a default offset,
						// which is the identity and adds no text.
						if (!Asset(SubLayers[Index], To) ||
							!LayerOffset(Index < Offsets.size() ? Offsets[Index] : SdfLayerOffset(), nullptr, To))
						{
							return false;
						}
					}
					To += "]\n";
					return true;
				}
				if (Owner == EOwner::Layer && Field == SdfFieldKeys->SubLayerOffsets)
				{
					// Offsets have no statement of their own, so without sublayers they would
					// vanish from the text without a word.
					if (!Layer->HasField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->SubLayers))
					{
						return Fail("the layer has sublayer offsets but no sublayers");
					}
					return true; // written with the sublayers
				}
				if (Owner == EOwner::Prim && Field == SdfFieldKeys->VariantSelection)
				{
					if (!Value.IsHolding<SdfVariantSelectionMap>())
					{
						return Want("variant selection");
					}
					To += Indentation(Level) + "variants = {\n";
					// Each entry reads like a dictionary entry of type string, for example string
					// shade = "red".
					for (const auto& [Set, Variant] : Value.UncheckedGet<SdfVariantSelectionMap>())
					{
						To += Indentation(Level + 1) + "string ";
						DictionaryKey(Set, To);
						To += " = ";
						Quoted(Variant, To);
						To += '\n';
					}
					To += Indentation(Level) + "}\n";
					return true;
				}
				if (Owner == EOwner::Prim && Field == SdfFieldKeys->ApiSchemas)
				{
					// The Want lambda names both the held and the expected type, so a field of the
					// wrong type is refused instead of falling through to the general spelling.
					return Value.IsHolding<SdfTokenListOp>() ? ListOpStatements(Value.UncheckedGet<SdfTokenListOp>(), Level, "apiSchemas", "", To, Tokens)
															 : Want("token list edit");
				}
				if (Owner == EOwner::Prim && Field == SdfFieldKeys->VariantSetNames)
				{
					return Value.IsHolding<SdfStringListOp>() ? ListOpStatements(Value.UncheckedGet<SdfStringListOp>(), Level, "variantSets", "", To, Strings)
															  : Want("string list edit");
				}
				if (Owner == EOwner::Prim && (Field == SdfFieldKeys->InheritPaths || Field == SdfFieldKeys->Specializes))
				{
					// Both fields are path list edits and differ only in the keyword.
					const char* Word = Field == SdfFieldKeys->InheritPaths ? "inherits" : "specializes";
					return Value.IsHolding<SdfPathListOp>() ? ListOpStatements(Value.UncheckedGet<SdfPathListOp>(), Level, Word, "", To, Paths)
															: Want("path list edit");
				}
				if (Owner == EOwner::Prim && Field == SdfFieldKeys->References)
				{
					if (!Value.IsHolding<SdfReferenceListOp>())
					{
						return Want("reference list edit");
					}
					return ListOpStatements(Value.UncheckedGet<SdfReferenceListOp>(), Level, "references", "", To,
						[this](const SdfReference& Item, std::string& Out) { return Arc(Item, Out); });
				}
				if (Owner == EOwner::Prim && Field == SdfFieldKeys->Payload)
				{
					if (!Value.IsHolding<SdfPayloadListOp>())
					{
						return Want("payload list edit");
					}
					return ListOpStatements(Value.UncheckedGet<SdfPayloadListOp>(), Level, "payload", "", To,
						[this](const SdfPayload& Item, std::string& Out) { return Arc(Item, Out); });
				}
				// The held type is tested as well as the name. A "permission" field holding
				// something else ends up unhandled, and IsRenamedKey then makes MetadataEntry
				// refuse it.
				if (Value.IsHolding<SdfPermission>() && Field == "permission")
				{
					// Prims and properties read it as a quoted token, the layer untyped, as a bare word.
					const std::string Word = Value.UncheckedGet<SdfPermission>() == SdfPermissionPrivate ? "private" : "public";
					To += Indentation(Level) + "permission = ";
					if (Owner == EOwner::Layer)
					{
						To += Word;
					}
					else
					{
						Quoted(Word, To);
					}
					To += '\n';
					return true;
				}
				*bOutHandled = false;
				return true;
			}

			// Keys the reader turns into other fields, so a field of that very name has no spelling.
			static bool IsRenamedKey(const std::string& Key, EOwner Owner)
			{
				// Asked only after SpecialMetadata has passed on the field. A field really named
				// "doc" would come back as "documentation", so it is refused for every owner;
				// names such as "inherits" have a meaning of their own only on prims.
				if (Key == "doc" || Key == "permission")
				{
					return true;
				}
				return Owner == EOwner::Prim && (Key == "variants" || Key == "inherits" || Key == "variantSets");
			}

			// Writes one field as "key = value" on its own line, unless SpecialMetadata has
			// already spelled it. Every field ends up written or fails the whole layer; none is
			// skipped silently.
			bool MetadataEntry(const TfToken& Field, const VtValue& Value, EOwner Owner, int Level, std::string& To)
			{
				bool bHandled = false;
				if (!SpecialMetadata(Field, Value, Owner, Level, To, &bHandled))
				{
					return false;
				}
				if (bHandled)
				{
					return true;
				}
				const std::string& Key = Field.GetString();
				if (!SdfPath::IsValidNamespacedIdentifier(Key) || IsListOpWord(Key) || IsRenamedKey(Key, Owner))
				{
					return Fail("the field '" + Key + "' cannot be written as a metadata key");
				}
				// The value goes into a string of its own, so nothing reaches To unless the whole
				// entry succeeds.
				std::string Entry;
				if (const char* TypeName = TypedMetadataName(Key, Owner))
				{
					if (!TypedAs(TypeName, Value, Level, Entry, "the metadata '" + Key + "'"))
					{
						return false;
					}
				}
				else if (!Untyped(Value, Level, Entry))
				{
					// Untyped is not told which key it works for, so the key is added here.
					// TypedAs gets it as an argument and adds it itself.
					return Explain("", " (the metadata '" + Key + "')");
				}
				To += Indentation(Level) + Key + " = " + Entry + '\n';
				return true;
			}

			// The metadata of a spec: every field but those the syntax around the block spells.
			bool MetadataBlock(const Sdf_Spec& Spec, EOwner Owner, const std::set<std::string>& Structural, int Level, std::string& To)
			{
				// A copy, because the spec is const and its fields must be sorted. Sorting by name
				// makes the text independent of the order in which the fields were set.
				std::vector<std::pair<TfToken, VtValue>> Fields = Spec.Fields;
				std::sort(Fields.begin(), Fields.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
				for (const auto& [Field, Value] : Fields)
				{
					// Names in Structural are left to the caller, so any field a caller lists
					// there must be written by its own code or it would be lost.
					if (!Structural.count(Field.GetString()) && !MetadataEntry(Field, Value, Owner, Level, To))
					{
						return false;
					}
				}
				return true;
			}

			// " (\n...\n)" after a declaration, or nothing when there is no metadata.
			static std::string Parenthesised(const std::string& Metadata, int Level)
			{
				// Metadata already ends in a line break and is indented one level deeper, so only
				// the closing bracket needs indenting.
				return Metadata.empty() ? std::string() : " (\n" + Metadata + Indentation(Level) + ')';
			}

			bool LayerMetadata(const Sdf_Spec& Spec, std::string& To)
			{
				// The child list and the child order are both taken care of by PrimBody.
				return MetadataBlock(Spec, EOwner::Layer, {"primChildren", "primOrder"}, 1, To);
			}

			// ---- Specs ----

			void IndexChildren()
			{
				std::vector<SdfPath> Paths;
				Layer->Traverse(SdfPath::AbsoluteRootPath(), [&Paths](const SdfPath& Path) { Paths.push_back(Path); });
				// Sorting first means every list below is filled in path order, which Ordered
				// falls back on.
				std::sort(Paths.begin(), Paths.end());
				for (const SdfPath& Path : Paths)
				{
					const SdfPath Parent = Path.GetParentPath();
					switch (Layer->GetSpecType(Path))
					{
					case SdfSpecTypePrim: Children[Parent].Prims.push_back(Path); break;
					case SdfSpecTypeAttribute:
					case SdfSpecTypeRelationship: Children[Parent].Properties.push_back(Path); break;
					case SdfSpecTypeVariantSet: Children[Parent].VariantSets.push_back(Path); break;
					case SdfSpecTypeVariant:
						// The parent of variant /A{v=x} is /A, so the key of its set is rebuilt
						// with an empty variant name as /A{v=}. PrimBody and VariantSet look sets
						// up by that same form.
						Children[Parent.AppendVariantSelection(Path.GetVariantSelection().first, "")].Variants.push_back(Path);
						break;
					default: break;
					}
				}
			}

			// The children a spec lists under Field, in that order, then those it does not list.
			std::vector<SdfPath> Ordered(const SdfPath& Parent, const TfToken& Field, const std::vector<SdfPath>& Existing,
				const std::function<SdfPath(const TfToken&)>& PathOf)
			{
				// If the field lists b, x, b and the layer has a, b and c, the result is b, a, c:
				// x has no spec and is passed over, the second b is a duplicate, and a and c
				// follow in path order.
				std::vector<SdfPath> Out;
				std::set<SdfPath> Seen;
				for (const TfToken& Name : Layer->GetField(Parent, Field).GetWithDefault<SdfTokenVector>())
				{
					const SdfPath Path = PathOf(Name);
					// The existence test comes first so that only paths really put out are marked
					// as seen.
					if (std::find(Existing.begin(), Existing.end(), Path) != Existing.end() && Seen.insert(Path).second)
					{
						Out.push_back(Path);
					}
				}
				// Keeps specs that the list field leaves out; otherwise they would be missing from
				// the text. With no list field at all, this loop does all the work.
				for (const SdfPath& Path : Existing)
				{
					if (Seen.insert(Path).second)
					{
						Out.push_back(Path);
					}
				}
				return Out;
			}

			// Shared by the root, prims and variants, which all hold the same kinds of children.
			// Level is the depth of the children, not of Path itself.
			bool PrimBody(const SdfPath& Path, int Level, std::string& To)
			{
				// The recursion below may add entries to the map, but references to unordered_map
				// elements stay valid when it grows.
				const FChildren& Kids = Children[Path];
				for (const SdfPath& Property : Ordered(Path, SdfFieldKeys->Properties, Kids.Properties,
						 [&Path](const TfToken& Name) { return Path.AppendProperty(Name); }))
				{
					// IndexChildren puts only attributes and relationships in this list, so
					// whatever is not an attribute is a relationship.
					if (!(Layer->GetSpecType(Property) == SdfSpecTypeAttribute ? Attribute(Property, Level, To) : Relationship(Property, Level, To)))
					{
						return AtPath(Property);
					}
				}
				for (const SdfPath& Child : Ordered(Path, SdfFieldKeys->PrimChildren, Kids.Prims,
						 [&Path](const TfToken& Name) { return Path.AppendChild(Name); }))
				{
					// Only prims directly under the root get a blank line before them.
					To += Level == 0 ? "\n" : "";
					if (!Prim(Child, Level, To))
					{
						return AtPath(Child);
					}
				}
				for (const SdfPath& Set : Ordered(Path, SdfFieldKeys->VariantSetChildren, Kids.VariantSets,
						 [&Path](const TfToken& Name) { return Path.AppendVariantSelection(Name.GetString(), ""); }))
				{
					if (!VariantSet(Set, Level, To))
					{
						return AtPath(Set);
					}
				}
				const std::pair<const TfToken&, const char*> Reorders[] = {
					{SdfFieldKeys->PrimOrder, "nameChildren"}, {SdfFieldKeys->PropertyOrder, "properties"}};
				for (const auto& [Field, Word] : Reorders)
				{
					// Orders are written as their own statements, with the names as stored, even
					// those that match no child.
					const VtValue Order = Layer->GetField(Path, Field);
					if (Order.IsEmpty())
					{
						continue;
					}
					if (!Order.IsHolding<SdfTokenVector>())
					{
						return Fail(Path.GetString() + ": the field '" + Field.GetString() + "' is not a list of names");
					}
					To += Indentation(Level) + "reorder " + Word + " = ";
					ItemList(Order.UncheckedGet<SdfTokenVector>(), To, [](const TfToken& Name, std::string& Out) { return Quoted(Name.GetString(), Out), true; });
					To += '\n';
				}
				return true;
			}

			bool Prim(const SdfPath& Path, int Level, std::string& To)
			{
				const Sdf_Spec& Spec = *Layer->GetSpec(Path);
				// A prim spec without a specifier is an "over", as OpenUSD falls back to.
				const SdfSpecifier Specifier = Layer->GetField(Path, SdfFieldKeys->Specifier).GetWithDefault<SdfSpecifier>(SdfSpecifierOver);
				static const char* const Words[] = {"def", "over", "class"};
				// The specifier is used as an index into Words, so it is checked against the range
				// first.
				if (int(Specifier) < 0 || Specifier >= SdfNumSpecifiers)
				{
					return Fail(Path.GetString() + ": the specifier is not def, over or class");
				}
				std::string Head = Indentation(Level) + Words[Specifier];
				const VtValue TypeName = Layer->GetField(Path, SdfFieldKeys->TypeName);
				if (!TypeName.IsEmpty())
				{
					const std::string Name = TypeName.GetWithDefault<TfToken>().GetString();
					// An empty type name is allowed and leaves out the word, giving def "A"
					// instead of def Mesh "A". A value that is not a token also yields an empty
					// name above, so the held type has to be tested separately.
					if (!TypeName.IsHolding<TfToken>() || (!Name.empty() && !SdfPath::IsValidIdentifier(Name)))
					{
						return Fail(Path.GetString() + ": the type name is not a valid name");
					}
					Head += Name.empty() ? "" : ' ' + Name;
				}
				Head += ' ';
				Quoted(Path.GetName(), Head);
				std::string Metadata;
				// The names listed are those spelled by the declaration line or by PrimBody.
				// Metadata is built before anything is added to To, because it stands between the
				// name and the opening brace.
				if (!MetadataBlock(Spec, EOwner::Prim, {"specifier", "typeName", "primChildren", "properties", "variantSetChildren", "primOrder", "propertyOrder"},
						Level + 1, Metadata))
				{
					// No path is added here; PrimBody, which called this, does that through
					// AtPath.
					return false;
				}
				To += Head + Parenthesised(Metadata, Level) + '\n' + Indentation(Level) + "{\n";
				if (!PrimBody(Path, Level + 1, To))
				{
					return false;
				}
				To += Indentation(Level) + "}\n";
				return true;
			}

			bool VariantSet(const SdfPath& Path, int Level, std::string& To)
			{
				const Sdf_Spec& Spec = *Layer->GetSpec(Path);
				for (const auto& [Field, Value] : Spec.Fields)
				{
					// The text form has no place for metadata on a variant set, so any other field
					// fails instead of being dropped.
					if (Field != SdfFieldKeys->VariantChildren)
					{
						return Fail(Path.GetString() + ": a variant set holds only its variants, not '" + Field.GetString() + "'");
					}
				}
				const SdfPath Prim = Path.GetParentPath();
				const std::string SetName = Path.GetVariantSelection().first;
				To += Indentation(Level) + "variantSet ";
				Quoted(SetName, To);
				To += " = {\n";
				// Names are turned into full variant paths for the lookup: set v with variant x on
				// /A becomes /A{v=x}.
				for (const SdfPath& Variant : Ordered(Path, SdfFieldKeys->VariantChildren, Children[Path].Variants,
						 [&Prim, &SetName](const TfToken& Name) { return Prim.AppendVariantSelection(SetName, Name.GetString()); }))
				{
					std::string Metadata;
					// Level + 2, because the contents sit inside both the braces of the set and
					// those of the variant.
					if (!MetadataBlock(*Layer->GetSpec(Variant), EOwner::Prim, {"primChildren", "properties", "variantSetChildren", "primOrder", "propertyOrder"},
							Level + 2, Metadata))
					{
						return AtPath(Variant);
					}
					To += Indentation(Level + 1);
					Quoted(Variant.GetVariantSelection().second, To);
					To += Parenthesised(Metadata, Level + 1) + " {\n";
					if (!PrimBody(Variant, Level + 2, To))
					{
						return AtPath(Variant);
					}
					To += Indentation(Level + 1) + "}\n";
				}
				To += Indentation(Level) + "}\n";
				return true;
			}

			// "custom uniform " as the property's fields say; false when they hold something else.
			bool PropertyQualifiers(const SdfPath& Path, std::string* OutQualifiers)
			{
				const VtValue Custom = Layer->GetField(Path, SdfFieldKeys->Custom);
				const VtValue Variability = Layer->GetField(Path, SdfFieldKeys->Variability);
				// Either field may be absent, meaning not custom and varying, and then adds no
				// word. A value of another type would look like the default below, so it is
				// refused here first.
				if ((!Custom.IsEmpty() && !Custom.IsHolding<bool>()) || (!Variability.IsEmpty() && !Variability.IsHolding<SdfVariability>()))
				{
					return Fail(Path.GetString() + ": 'custom' or 'variability' holds a value of the wrong type");
				}
				OutQualifiers->clear();
				if (Custom.GetWithDefault<bool>(false))
				{
					*OutQualifiers += "custom ";
				}
				if (Variability.GetWithDefault<SdfVariability>(SdfVariabilityVarying) == SdfVariabilityUniform)
				{
					*OutQualifiers += "uniform ";
				}
				return true;
			}

			bool PropertyName(const SdfPath& Path, std::string* OutName)
			{
				*OutName = Path.GetName();
				// The message has no path, since AtPath puts it in front on the way up.
				return SdfPath::IsValidNamespacedIdentifier(*OutName) || Fail("'" + *OutName + "' is not a property name the text form can hold");
			}

			// One attribute can take several statements: "float a = 1" for the default, "float
			// a.connect = [</B.b>]" for connections and "float a.timeSamples = {" for samples.
			// They share Head, so type and qualifiers agree in all of them.
			bool Attribute(const SdfPath& Path, int Level, std::string& To)
			{
				const Sdf_Spec& Spec = *Layer->GetSpec(Path);
				std::string Name;
				std::string Qualifiers;
				if (!PropertyName(Path, &Name) || !PropertyQualifiers(Path, &Qualifiers))
				{
					return false;
				}
				const VtValue TypeValue = Layer->GetField(Path, SdfFieldKeys->TypeName);
				const std::string TypeName = TypeValue.GetWithDefault<TfToken>().GetString();
				// The suffix is cut only for the lookup; the text keeps the full name, such as
				// "float[]".
				std::string Scalar = TypeName;
				if (Scalar.size() > 2 && Scalar.compare(Scalar.size() - 2, 2, "[]") == 0)
				{
					Scalar.resize(Scalar.size() - 2);
				}
				// A type of the opaque kind passes here; TypedAs refuses it only when it has a
				// value to write.
				if (!TypeValue.IsHolding<TfToken>() || Sdf_ValueKindOf(Scalar) == ESdfValueKind::Invalid)
				{
					return Fail(Path.GetString() + ": an attribute needs a known type name, not '" + TypeName + "'");
				}
				const std::string Head = Qualifiers + TypeName + ' ' + Name;
				std::string Metadata;
				if (!MetadataBlock(Spec, EOwner::Property, {"typeName", "custom", "variability", "default", "connectionPaths", "timeSamples"},
						Level + 1, Metadata))
				{
					return false;
				}
				const VtValue Default = Layer->GetField(Path, SdfFieldKeys->Default);
				const VtValue Connections = Layer->GetField(Path, SdfFieldKeys->ConnectionPaths);
				const VtValue Samples = Layer->GetField(Path, SdfFieldKeys->TimeSamples);
				// The plain line is left out when there is nothing to put on it and a connection
				// or sample statement already declares the attribute. With none of these at all it
				// is still written, or the attribute itself would be lost.
				if (!Default.IsEmpty() || !Metadata.empty() || (Connections.IsEmpty() && Samples.IsEmpty()))
				{
					To += Indentation(Level) + Head;
					if (!Default.IsEmpty())
					{
						To += " = ";
						if (!TypedAs(TypeName, Default, Level, To, Path.GetString() + " (its default)"))
						{
							return false;
						}
					}
					To += Parenthesised(Metadata, Level) + '\n';
				}
				if (!Connections.IsEmpty())
				{
					if (!Connections.IsHolding<SdfPathListOp>())
					{
						return Fail(Path.GetString() + ": the connections are not a path list edit");
					}
					// Tail is empty because any metadata already stands on the plain line above.
					if (!ListOpStatements(Connections.UncheckedGet<SdfPathListOp>(), Level, Head + ".connect", "", To,
							[this](const SdfPath& Item, std::string& Out) { return PathText(Item, Out); }))
					{
						return false;
					}
				}
				if (!Samples.IsEmpty())
				{
					if (!Samples.IsHolding<FTimeSampleMap>())
					{
						return Fail(Path.GetString() + ": the time samples are not a map of times to values");
					}
					To += Indentation(Level) + Head + ".timeSamples = {\n";
					// An empty map still gives the pair of braces, which keeps the field present.
					// A blocked sample is written as "None", since TypedAs accepts a block for any
					// type it can write.
					for (const auto& [Time, Value] : Samples.UncheckedGet<FTimeSampleMap>())
					{
						To += Indentation(Level + 1);
						Number(Time, To);
						To += ": ";
						if (!TypedAs(TypeName, Value, Level + 1, To, Path.GetString() + " (a time sample)"))
						{
							return false;
						}
						To += ",\n";
					}
					To += Indentation(Level) + "}\n";
				}
				return true;
			}

			// Unlike an attribute, a relationship with targets gets no separate declaration line:
			// its first list statement declares it and carries the metadata, as in "prepend rel r
			// = [</B>] (".
			bool Relationship(const SdfPath& Path, int Level, std::string& To)
			{
				const Sdf_Spec& Spec = *Layer->GetSpec(Path);
				std::string Name;
				std::string Qualifiers;
				if (!PropertyName(Path, &Name) || !PropertyQualifiers(Path, &Qualifiers))
				{
					return false;
				}
				const std::string Head = Qualifiers + "rel " + Name;
				std::string Metadata;
				if (!MetadataBlock(Spec, EOwner::Property, {"custom", "variability", "targetPaths"}, Level + 1, Metadata))
				{
					return false;
				}
				const VtValue Targets = Layer->GetField(Path, SdfFieldKeys->TargetPaths);
				if (!Targets.IsEmpty() && !Targets.IsHolding<SdfPathListOp>())
				{
					return Fail(Path.GetString() + ": the targets are not a path list edit");
				}
				const auto Paths = [this](const SdfPath& Item, std::string& Out) { return PathText(Item, Out); };
				// Without a target field the relationship still needs a line, which also holds its
				// metadata.
				if (Targets.IsEmpty())
				{
					To += Indentation(Level) + Head + Parenthesised(Metadata, Level) + '\n';
					return true;
				}
				return ListOpStatements(Targets.UncheckedGet<SdfPathListOp>(), Level, Head, Parenthesised(Metadata, Level), To, Paths);
			}

			// The specs below each path, by kind and in path order; variants are kept under their set.
			struct FChildren
			{
				std::vector<SdfPath> Prims;
				std::vector<SdfPath> Properties;
				std::vector<SdfPath> VariantSets;
				// Filled only in entries whose key is the path of a variant set; the other three
				// lists belong to prims, variants and the root.
				std::vector<SdfPath> Variants;
			};
			const SdfLayer* Layer;
			// Filled by IndexChildren. Later lookups use operator[], so a path without children
			// simply gets an empty entry.
			std::unordered_map<SdfPath, FChildren, SdfPath::Hash> Children;
		};
	}

	// An empty result means failure, because a successful text has at least its header line. The
	// reason is posted as a Tf runtime error along with the layer's identifier.
	std::string WriteText(const SdfLayer& Layer)
	{
		FTextWriter Writer(Layer);
		std::string Text;
		if (!Writer.Write(&Text))
		{
			TF_RUNTIME_ERROR(Layer.GetIdentifier() + ": cannot be written as text: " + Writer.GetError());
			return std::string();
		}
		return Text;
	}

	// Returns null when the bytes cannot be read, and the half-filled layer is released. The
	// message goes to OutError, which may be null; no Tf error is posted here.
	SdfLayerRefPtr ReadCrate(const std::string& Bytes, std::string* OutError)
	{
		SdfLayerRefPtr Layer = SdfLayer::CreateAnonymous("crate");
		std::string Error;
		if (!Sdf_ReadCrateLayer(Bytes, *Layer, &Error))
		{
			if (OutError)
			{
				*OutError = Error;
			}
			return nullptr;
		}
		return Layer;
	}

	std::string TextToText(const std::string& Text)
	{
		SdfLayerRefPtr Layer = ParseText(Text);
		// A null layer gives empty text, the same result as a failed write.
		return Layer ? WriteText(*Layer) : std::string();
	}

	std::string CrateToText(const std::string& Bytes)
	{
		std::string Error;
		SdfLayerRefPtr Layer = ReadCrate(Bytes, &Error);
		if (!Layer)
		{
			// ReadCrate only hands back its message, so it is posted here to let this failure show
			// up as a write failure does.
			TF_RUNTIME_ERROR("the binary layer cannot be read: " + Error);
			return std::string();
		}
		return WriteText(*Layer);
	}
}
