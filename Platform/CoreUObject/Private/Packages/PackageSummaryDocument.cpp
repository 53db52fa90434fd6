// The summary of a package document read from its events, with no tree: the members the summary needs
// are kept as they arrive, every other value is only checked. The tree's member rules hold: names
// match without regard to case, a later repeated member replaces the earlier one (and its faults), and
// each member reads as another kind through the JSON value of its own kind.
#include "Packages/PackageDocumentRules.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonEvents.h"

namespace UE::CoreUObject::Private
{
	namespace
	{
		using UE::Json::Private::TextOfUtf8;

		/** A member as read: a scalar with its text, or only the kind of container it was. */
		struct FMember
		{
			EJson Type = EJson::None;
			FString Text;
			double Number = 0.0;
			bool bValue = false;

			/** Calls Use with the member as the tree would hold it; false for a member not there. */
			template <typename FunctionType>
			bool Read(FunctionType&& Use) const
			{
				switch (Type)
				{
				case EJson::String: { const FJsonValueString Value(Text); return Use(Value); }
				case EJson::Number: { const FJsonValueNumber Value(Number, FString(Text)); return Use(Value); }
				case EJson::Boolean: { const FJsonValueBoolean Value(bValue); return Use(Value); }
				case EJson::Null: { const FJsonValueNull Value; return Use(Value); }
				// A container reads as no text and no number, whatever it holds.
				case EJson::Array:
				case EJson::Object: { const FJsonValueArray Value(TArray<TSharedPtr<FJsonValue>>{}); return Use(Value); }
				default: return false;
				}
			}

			bool TryGetString(FString& OutText) const
			{
				// A string's own text, without the value the tree would hold it in.
				if (Type == EJson::String)
				{
					OutText = Text;
					return true;
				}
				return Read([&OutText](const FJsonValue& Value) { return Value.TryGetString(OutText); });
			}
		};

		/** Whether a key is the member name, as FString compares them (the name is ASCII). */
		bool KeyIs(const char* Utf8, int32 Length, const TCHAR* Name)
		{
			int32 At = 0;
			for (; At < Length; ++At)
			{
				const unsigned char Char = (unsigned char)Utf8[At];
				// Some other letters have an ASCII letter as their lower case: those go the long way.
				if (Char >= 0x80) { return TextOfUtf8(Utf8, Length) == Name; }
				if (Name[At] == 0) { return false; }
				const TCHAR Lower = (Char >= 'A' && Char <= 'Z') ? (TCHAR)(Char + 32) : (TCHAR)Char;
				const TCHAR NameLower = (Name[At] >= TEXT('A') && Name[At] <= TEXT('Z')) ? (TCHAR)(Name[At] + 32) : Name[At];
				if (Lower != NameLower) { return false; }
			}
			return Name[At] == 0;
		}

		/** Sets a key's entry in an object's members in order: a repeated key keeps its first place and spelling. */
		template <typename ValueType>
		void SetInOrder(TArray<TPair<FString, ValueType>>& Members, FString&& Key, ValueType&& Value)
		{
			for (TPair<FString, ValueType>& Member : Members)
			{
				if (Member.Key == Key)
				{
					Member.Value = MoveTemp(Value);
					return;
				}
			}
			Members.Emplace(MoveTemp(Key), MoveTemp(Value));
		}

		/** The containers the summary looks into; any other is only checked. */
		enum class EFrame : uint8
		{
			Root,
			Objects,
			ObjectEntry,
			MetaData,
			MetaDataEntry,
			Assets,
			AssetEntry,
			AssetTags,
			Dependencies,
			DependencyEntry,
		};

		/** Which member of the open object the next value is. */
		enum class ESlot : uint8
		{
			Other,
			Version,
			Objects,
			MetaData,
			Assets,
			Dependencies,
			Name,
			Class,
			Outer,
			Tags,
			Package,
			Kind,
		};

		struct FTag
		{
			FString Value;
			bool bText = false;
		};

		class FSummaryEvents final : public UE::Json::Private::IJsonEvents
		{
		public:
			bool OnStartObject() override { return Open(true); }
			bool OnStartArray() override { return Open(false); }
			bool OnEndObject() override { return Close(); }
			bool OnEndArray() override { return Close(); }

			bool OnKey(const char* Utf8, int32 Length) override
			{
				Slot = ESlot::Other;
				switch (Top())
				{
				case EFrame::Root:
					Slot = KeyIs(Utf8, Length, TEXT("version")) ? ESlot::Version
						: KeyIs(Utf8, Length, TEXT("objects")) ? ESlot::Objects
						: KeyIs(Utf8, Length, TEXT("metadata")) ? ESlot::MetaData
						: KeyIs(Utf8, Length, TEXT("assets")) ? ESlot::Assets
						: KeyIs(Utf8, Length, TEXT("dependencies")) ? ESlot::Dependencies : ESlot::Other;
					break;
				case EFrame::ObjectEntry:
					Slot = KeyIs(Utf8, Length, TEXT("name")) ? ESlot::Name
						: KeyIs(Utf8, Length, TEXT("class")) ? ESlot::Class
						: KeyIs(Utf8, Length, TEXT("outer")) ? ESlot::Outer : ESlot::Other;
					break;
				case EFrame::AssetEntry:
					Slot = KeyIs(Utf8, Length, TEXT("name")) ? ESlot::Name
						: KeyIs(Utf8, Length, TEXT("class")) ? ESlot::Class
						: KeyIs(Utf8, Length, TEXT("tags")) ? ESlot::Tags : ESlot::Other;
					break;
				case EFrame::DependencyEntry:
					Slot = KeyIs(Utf8, Length, TEXT("package")) ? ESlot::Package
						: KeyIs(Utf8, Length, TEXT("kind")) ? ESlot::Kind : ESlot::Other;
					break;
				case EFrame::MetaData:
				case EFrame::MetaDataEntry:
				case EFrame::AssetTags:
					Key = TextOfUtf8(Utf8, Length);
					break;
				default:
					break;
				}
				return true;
			}

			bool OnString(const char* Utf8, int32 Length) override
			{
				if (!Wanted()) { return true; }
				FMember Member;
				Member.Type = EJson::String;
				// Of a metadata value, or an entry where an object belongs, only its kind counts.
				const EFrame Frame = Top();
				if (Frame != EFrame::MetaData && Frame != EFrame::MetaDataEntry && Frame != EFrame::Objects && Frame != EFrame::Assets && Frame != EFrame::Dependencies)
				{
					Member.Text = TextOfUtf8(Utf8, Length);
				}
				return Scalar(MoveTemp(Member));
			}
			bool OnNumber(double Number, const char* Text, int32 Length) override
			{
				if (!Wanted()) { return true; }
				FMember Member;
				Member.Type = EJson::Number;
				Member.Number = Number;
				Member.Text = TextOfUtf8(Text, Length);
				return Scalar(MoveTemp(Member));
			}
			bool OnBool(bool bValue) override
			{
				if (!Wanted()) { return true; }
				FMember Member;
				Member.Type = EJson::Boolean;
				Member.bValue = bValue;
				return Scalar(MoveTemp(Member));
			}
			bool OnNull() override
			{
				if (!Wanted()) { return true; }
				FMember Member;
				Member.Type = EJson::Null;
				return Scalar(MoveTemp(Member));
			}

			/** The summary, or false with why, in the order a load checks the document. */
			bool Finish(const FString& PackageName, FPackageSummary& OutSummary, FString& OutError)
			{
				if (!bRootObject)
				{
					OutError = NotJsonObjectError;
					return false;
				}
				if (Version.Type == EJson::None ? !CheckDocumentVersion(nullptr, OutError)
					: !Version.Read([&OutError](const FJsonValue& Value) { return CheckDocumentVersion(&Value, OutError); }))
				{
					return false;
				}
				if (!bObjectList)
				{
					OutError = NoObjectListError;
					return false;
				}
				if (!ObjectsError.IsEmpty())
				{
					OutError = ObjectsError;
					return false;
				}
				for (const TPair<FString, bool>& Entry : MetaDataTexts)
				{
					if (!Entry.Value)
					{
						OutError = MetaDataError;
						return false;
					}
				}
				if (!AssetsError.IsEmpty())
				{
					OutError = AssetsError;
					return false;
				}
				OutSummary.PackageName = FName(*PackageName);
				OutSummary.Assets = MoveTemp(Assets);
				for (const TPair<FString, FString>& Dependency : DependencyList) { AddSummaryDependency(OutSummary, Dependency.Key, Dependency.Value); }
				return true;
			}

		private:
			static constexpr int32 MaxFrames = 4;

			EFrame Top() const { return Frames[Depth - 1]; }

			/** Whether a scalar here is kept: at the root it is not, and in a tracked object only some members are. */
			bool Wanted() const
			{
				if (Depth == 0) { return false; }
				switch (Top())
				{
				case EFrame::Root:
				case EFrame::ObjectEntry:
				case EFrame::AssetEntry:
				case EFrame::DependencyEntry: return Slot != ESlot::Other;
				default: return true;
				}
			}

			bool Push(EFrame Frame)
			{
				Frames[Depth++] = Frame;
				return true;
			}

			/** A container starts: the frame it is, or skipped, with what the member it stands for means. */
			bool Open(bool bObject)
			{
				if (Depth == 0)
				{
					bRootObject = bObject;
					return bObject ? Push(EFrame::Root) : Skip();
				}
				const EJson Kind = bObject ? EJson::Object : EJson::Array;
				switch (Top())
				{
				case EFrame::Root:
					switch (Slot)
					{
					case ESlot::Version: Version = FMember(); Version.Type = Kind; return Skip();
					case ESlot::Objects: StartObjectList(!bObject); return bObject ? Skip() : Push(EFrame::Objects);
					case ESlot::MetaData: MetaDataTexts.Reset(); return bObject ? Push(EFrame::MetaData) : Skip();
					case ESlot::Assets: Assets.Reset(); AssetsError.Reset(); return bObject ? Skip() : Push(EFrame::Assets);
					case ESlot::Dependencies: DependencyList.Reset(); return bObject ? Skip() : Push(EFrame::Dependencies);
					default: return Skip();
					}
				case EFrame::Objects:
					if (!ObjectsError.IsEmpty()) { return Skip(); }
					if (!bObject)
					{
						ObjectsError = ObjectEntryError;
						return Skip();
					}
					EntryName = EntryClass = EntryOuter = FMember();
					return Push(EFrame::ObjectEntry);
				case EFrame::MetaData:
					if (!bObject)
					{
						SetInOrder(MetaDataTexts, MoveTemp(Key), false);
						return Skip();
					}
					MetaDataKey = MoveTemp(Key);
					InnerTexts.Reset();
					return Push(EFrame::MetaDataEntry);
				case EFrame::MetaDataEntry:
					SetInOrder(InnerTexts, MoveTemp(Key), false);
					return Skip();
				case EFrame::Assets:
					if (!AssetsError.IsEmpty()) { return Skip(); }
					if (!bObject)
					{
						AssetsError = AssetEntryError;
						return Skip();
					}
					EntryName = EntryClass = FMember();
					bTagsObject = false;
					TagList.Reset();
					return Push(EFrame::AssetEntry);
				case EFrame::AssetEntry:
					if (Slot == ESlot::Name || Slot == ESlot::Class)
					{
						FMember Container;
						Container.Type = Kind;
						(Slot == ESlot::Name ? EntryName : EntryClass) = MoveTemp(Container);
						return Skip();
					}
					if (Slot == ESlot::Tags)
					{
						bTagsObject = bObject;
						TagList.Reset();
						return bObject ? Push(EFrame::AssetTags) : Skip();
					}
					return Skip();
				case EFrame::AssetTags:
					SetInOrder(TagList, MoveTemp(Key), FTag());
					return Skip();
				case EFrame::Dependencies:
					if (!bObject) { return Skip(); }
					DependencyPackage = DependencyKind = FMember();
					return Push(EFrame::DependencyEntry);
				case EFrame::ObjectEntry:
				case EFrame::DependencyEntry:
					if (Slot != ESlot::Other)
					{
						FMember Container;
						Container.Type = Kind;
						Scalar(MoveTemp(Container));
					}
					return Skip();
				}
				return Skip();
			}

			/** The reader only checks what the container holds; its end is not reported either. */
			bool Skip()
			{
				bSkipContainer = true;
				return true;
			}

			void StartObjectList(bool bArray)
			{
				bObjectList = bArray;
				ObjectsError.Reset();
				Known.Reset();
				Known.Add(FString());
			}

			bool Close()
			{
				const EFrame Frame = Frames[--Depth];
				switch (Frame)
				{
				case EFrame::ObjectEntry: EndObjectEntry(); break;
				case EFrame::MetaDataEntry:
				{
					bool bAllTexts = true;
					for (const TPair<FString, bool>& Inner : InnerTexts) { bAllTexts &= Inner.Value; }
					SetInOrder(MetaDataTexts, MoveTemp(MetaDataKey), MoveTemp(bAllTexts));
					break;
				}
				case EFrame::AssetEntry: EndAssetEntry(); break;
				case EFrame::DependencyEntry:
				{
					FString Package;
					FString Kind;
					if (DependencyPackage.TryGetString(Package))
					{
						DependencyKind.TryGetString(Kind);
						DependencyList.Emplace(MoveTemp(Package), MoveTemp(Kind));
					}
					break;
				}
				default: break;
				}
				return true;
			}

			void EndObjectEntry()
			{
				FString Name;
				FString ClassPath;
				FString Outer;
				FString Path;
				if (!EntryName.TryGetString(Name) || !EntryClass.TryGetString(ClassPath) || !EntryOuter.TryGetString(Outer))
				{
					ObjectsError = ObjectEntryError;
					return;
				}
				CheckObjectEntry(Known, Name, Outer, Path, ObjectsError);
			}

			void EndAssetEntry()
			{
				FString Name;
				FString ClassPath;
				bool bTagsTexts = true;
				for (const TPair<FString, FTag>& Tag : TagList) { bTagsTexts &= Tag.Value.bText; }
				if (!EntryName.TryGetString(Name) || !EntryClass.TryGetString(ClassPath) || (bTagsObject && !bTagsTexts))
				{
					AssetsError = AssetEntryError;
					return;
				}
				TMap<FName, FString> Tags;
				for (TPair<FString, FTag>& Tag : TagList) { Tags.Add(FName(*Tag.Key), MoveTemp(Tag.Value.Value)); }
				// A package's assets mostly share one class: its path is parsed once for the same text.
				if (!ClassPath.Equals(LastClassText, ESearchCase::CaseSensitive) || Assets.Num() == 0)
				{
					LastClassPath = FTopLevelAssetPath(ClassPath);
					LastClassText = ClassPath;
				}
				Assets.Add(MakeSummaryAsset(Name, LastClassPath, MoveTemp(Tags)));
			}

			bool Scalar(FMember&& Member)
			{
				switch (Top())
				{
				case EFrame::Root:
					if (Slot == ESlot::Version) { Version = MoveTemp(Member); }
					else if (Slot == ESlot::Objects) { StartObjectList(false); }
					else if (Slot == ESlot::MetaData) { MetaDataTexts.Reset(); }
					else if (Slot == ESlot::Assets) { Assets.Reset(); AssetsError.Reset(); }
					else if (Slot == ESlot::Dependencies) { DependencyList.Reset(); }
					break;
				case EFrame::Objects:
					if (ObjectsError.IsEmpty()) { ObjectsError = ObjectEntryError; }
					break;
				case EFrame::ObjectEntry:
					if (Slot == ESlot::Name) { EntryName = MoveTemp(Member); }
					else if (Slot == ESlot::Class) { EntryClass = MoveTemp(Member); }
					else if (Slot == ESlot::Outer) { EntryOuter = MoveTemp(Member); }
					break;
				case EFrame::MetaData: SetInOrder(MetaDataTexts, MoveTemp(Key), false); break;
				case EFrame::MetaDataEntry: SetInOrder(InnerTexts, MoveTemp(Key), Member.Type == EJson::String); break;
				case EFrame::Assets:
					if (AssetsError.IsEmpty()) { AssetsError = AssetEntryError; }
					break;
				case EFrame::AssetEntry:
					if (Slot == ESlot::Name) { EntryName = MoveTemp(Member); }
					else if (Slot == ESlot::Class) { EntryClass = MoveTemp(Member); }
					else if (Slot == ESlot::Tags)
					{
						bTagsObject = false;
						TagList.Reset();
					}
					break;
				case EFrame::AssetTags:
				{
					FTag Tag;
					Tag.bText = Member.Type == EJson::String;
					if (Tag.bText) { Tag.Value = MoveTemp(Member.Text); }
					SetInOrder(TagList, MoveTemp(Key), MoveTemp(Tag));
					break;
				}
				case EFrame::Dependencies: break;
				case EFrame::DependencyEntry:
					if (Slot == ESlot::Package) { DependencyPackage = MoveTemp(Member); }
					else if (Slot == ESlot::Kind) { DependencyKind = MoveTemp(Member); }
					break;
				}
				return true;
			}

			EFrame Frames[MaxFrames + 1] = {};
			int32 Depth = 0;
			ESlot Slot = ESlot::Other;
			/** The key of the member that comes next, where any key may be. */
			FString Key;

			bool bRootObject = false;
			FMember Version;
			bool bObjectList = false;
			TSet<FString> Known;
			FString ObjectsError;
			FMember EntryName;
			FMember EntryClass;
			FMember EntryOuter;
			/** Each metadata key with whether everything under it is text. */
			TArray<TPair<FString, bool>> MetaDataTexts;
			FString MetaDataKey;
			TArray<TPair<FString, bool>> InnerTexts;
			TArray<FPackageSummaryAsset> Assets;
			FString LastClassText;
			FTopLevelAssetPath LastClassPath;
			FString AssetsError;
			bool bTagsObject = false;
			TArray<TPair<FString, FTag>> TagList;
			FMember DependencyPackage;
			FMember DependencyKind;
			TArray<TPair<FString, FString>> DependencyList;
		};
	}

	bool ReadSummaryDocument(const char* Text, int64 Length, const FString& PackageName, FPackageSummary& OutSummary, FString& OutError)
	{
		FSummaryEvents Events;
		FString ParseError;
		if (!UE::Json::Private::ReadDocumentEventsUtf8(Text, Length, Events, ParseError))
		{
			OutError = NotJsonObjectError;
			return false;
		}
		return Events.Finish(PackageName, OutSummary, OutError);
	}
}
