// The hand-written property tables behind IMPLEMENT_CLASS and IMPLEMENT_STRUCT: a member pointer
// becomes a property of the matching kind (bool, numbers, FString, FName, FText, enums, structs,
// TArray, TSet, TMap, object and soft references), and the registration makes the type known by
// name. The one table serves config files, package save and load and undo snapshots.
#pragma once

#include <type_traits>
#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"
#include "Serialization/BulkData.h"
#include "UObject/SoftObjectPtr.h"

namespace UE::CoreUObject
{
	/** Adds metadata to a property of a table: Meta(TEXT("ClampMin"), TEXT("1")). */
	class FPropertyBuilder
	{
	public:
		// Holds a plain reference and never deletes the property, so the builder can be a
		// temporary that ends with the statement in the table.
		explicit FPropertyBuilder(FProperty& InProperty) : Property(InProperty) {}
		// Returns the builder itself, so several keys can be chained after one Property call.
		FPropertyBuilder& Meta(const TCHAR* Key, const FString& Value) { Property.SetMetaData(Key, Value); return *this; }
		FProperty& Get() const { return Property; }

	private:
		FProperty& Property;
	};

	namespace Private
	{
		// This trait and those below pick out a template by partial specialisation, which matches
		// the exact type: a const TArray or a class derived from TArray falls to the primary
		// template and counts as no array.
		template <typename T>
		struct TIsTArray : std::false_type {};
		template <typename T>
		struct TIsTArray<TArray<T>> : std::true_type { using Element = T; };

		// TEnumAsByte is a class, so std::is_enum_v is false for it; this trait gets at the enum
		// inside.
		template <typename T>
		struct TIsEnumAsByte : std::false_type {};
		template <typename T>
		struct TIsEnumAsByte<TEnumAsByte<T>> : std::true_type { using Enum = T; };

		template <typename T>
		struct TIsSoftObjectPtr : std::false_type {};
		template <typename T>
		struct TIsSoftObjectPtr<TSoftObjectPtr<T>> : std::true_type { using Pointee = T; };

		// Kept apart from TIsSoftObjectPtr because the two map to different property kinds,
		// although both pointers derive from FSoftObjectPtr.
		template <typename T>
		struct TIsSoftClassPtr : std::false_type {};
		template <typename T>
		struct TIsSoftClassPtr<TSoftClassPtr<T>> : std::true_type { using Pointee = T; };

		template <typename T>
		struct TIsTSet : std::false_type {};
		template <typename T>
		struct TIsTSet<TSet<T>> : std::true_type { using Element = T; };

		template <typename T>
		struct TIsTMap : std::false_type {};
		template <typename K, typename V>
		struct TIsTMap<TMap<K, V>> : std::true_type { using Key = K; using Value = V; };

		template <typename T>
		struct TIsObjectPtr : std::false_type {};
		template <typename T>
		struct TIsObjectPtr<TObjectPtr<T>> : std::true_type { using Pointee = T; };
		// A raw pointer counts when its pointee derives from UObject, so int32* gives false. The
		// pointee has to be a complete type here; a forward declaration is not enough for
		// is_base_of.
		template <typename T>
		struct TIsObjectPtr<T*> : std::bool_constant<std::is_base_of_v<UObject, T>> { using Pointee = T; };

		// StaticStruct is also found through inheritance, so a derived struct that does not
		// declare its own passes this test and gets its base's table. FSoftClassPath declares its
		// own for that reason of lookup, next to the one in FSoftObjectPath.
		template <typename T>
		concept CHasStaticStruct = requires { { T::StaticStruct() } -> std::convertible_to<UScriptStruct*>; };
		/** Engine value types that cannot declare StaticStruct themselves (the math types) register through TBaseStructure. */
		template <typename T>
		concept CHasBaseStructure = requires { { TBaseStructure<T>::Get() } -> std::convertible_to<UScriptStruct*>; };

		// TOwner is the type being registered and TMemberOwner the one that declares the member.
		// They differ for an inherited member, since &Derived::Field has the type TValue Base::*
		// when Field is declared in Base.
		template <class TOwner, typename TValue, typename TMemberOwner>
		struct TMemberAccessor final : FPropertyAccessor
		{
			explicit TMemberAccessor(TValue TMemberOwner::* InMember) : Member(InMember) {}
			void* Get(void* Container) const override
			{
				// Objects are passed as UObject*, struct values as themselves.
				TOwner* Owner = nullptr;
				// The void* came from a UObject*, so it has to go back to exactly that type first.
				// The second cast then applies the offset of the UObject base within TOwner; a
				// direct cast from void* would miss it when that base is not at the start.
				if constexpr (std::is_base_of_v<UObject, TOwner>) { Owner = static_cast<TOwner*>(static_cast<UObject*>(Container)); }
				else { Owner = static_cast<TOwner*>(Container); }
				return &(Owner->*Member);
			}
			/** A base is never virtual here (the cast from UObject would not compile), so the distance is the type's. */
			bool HasFixedOffset() const override { return true; }
			TValue TMemberOwner::* Member;
		};

		// The array operations with the element type erased. The void* handed in must point to a
		// TArray of exactly TElement, as nothing here can check it.
		template <typename TElement>
		struct TArrayOps final : FScriptArrayOps
		{
			int32 Num(const void* Array) const override { return static_cast<const TArray<TElement>*>(Array)->Num(); }
			// Growing may move the storage, so element addresses taken from GetElement before this
			// call must be fetched again.
			void Resize(void* Array, int32 NewNum) const override { static_cast<TArray<TElement>*>(Array)->SetNum(NewNum); }
			// Index has to lie in 0 to Num - 1; callers that read values in call Resize first.
			void* GetElement(void* Array, int32 Index) const override { return &(*static_cast<TArray<TElement>*>(Array))[Index]; }
			void Copy(void* Dest, const void* Src) const override { *static_cast<TArray<TElement>*>(Dest) = *static_cast<const TArray<TElement>*>(Src); }
		};

		template <typename TPtr>
		struct TObjectPtrOps final : FObjectPtrOps
		{
			using TPointee = typename TIsObjectPtr<TPtr>::Pointee;
			// The C-style cast also drops const, which is needed when the pointee is const, as in
			// const UObject*.
			UObject* Get(const void* Value) const override { return (UObject*)static_cast<TPointee*>(*static_cast<const TPtr*>(Value)); }
			// An unchecked downcast: Object must be null or already a TPointee, so the class has
			// to be tested before this call.
			void Set(void* Value, UObject* Object) const override { *static_cast<TPtr*>(Value) = static_cast<TPointee*>(Object); }
		};

		template <typename TElement>
		struct TSetOps final : FScriptSetOps
		{
			using TSetType = TSet<TElement>;
			int32 Num(const void* Set) const override { return static_cast<const TSetType*>(Set)->Num(); }
			void Empty(void* Set) const override { static_cast<TSetType*>(Set)->Empty(); }
			// Visit gets the stored elements themselves. A change that alters an element's hash or
			// equality must be followed by Rehash, or Contains may miss it.
			void ForEach(void* Set, TFunctionRef<void(void*)> Visit) const override
			{
				for (TElement& Element : *static_cast<TSetType*>(Set)) { Visit(&Element); }
			}
			void Add(void* Set, TFunctionRef<bool(void*)> Fill) const override
			{
				// The element is filled outside the set because its place depends on its finished
				// value. Value-initialisation gives numbers 0 and pointers null, so Fill starts
				// from known contents; when it returns false the set stays as it was.
				TElement Element{};
				if (Fill(&Element)) { static_cast<TSetType*>(Set)->Add(MoveTemp(Element)); }
			}
			void Rehash(void* Set) const override
			{
				TSetType& Typed = *static_cast<TSetType*>(Set);
				// The elements are set aside first because the set is about to be emptied. Adding
				// them again computes their hashes anew, and elements that have become equal
				// merge: {1, 2} with the 2 edited to 1 ends up with one element.
				TArray<TElement> Elements = Typed.Array();
				Typed.Empty();
				for (TElement& Element : Elements) { Typed.Add(MoveTemp(Element)); }
			}
			void Copy(void* Dest, const void* Src) const override { *static_cast<TSetType*>(Dest) = *static_cast<const TSetType*>(Src); }
			bool Contains(const void* Set, const void* Element) const override
			{
				return static_cast<const TSetType*>(Set)->Contains(*static_cast<const TElement*>(Element));
			}
		};

		template <typename TKey, typename TValue>
		struct TMapOps final : FScriptMapOps
		{
			using TMapType = TMap<TKey, TValue>;
			int32 Num(const void* Map) const override { return static_cast<const TMapType*>(Map)->Num(); }
			void Empty(void* Map) const override { static_cast<TMapType*>(Map)->Empty(); }
			void ForEach(void* Map, TFunctionRef<void(void*, void*)> Visit) const override
			{
				// The cast removes the key's const, so a visitor can edit a key in place; Rehash
				// has to follow such an edit.
				for (auto& Pair : *static_cast<TMapType*>(Map)) { Visit((void*)&Pair.Key, &Pair.Value); }
			}
			void Add(void* Map, TFunctionRef<bool(void*, void*)> Fill) const override
			{
				// Both halves are built before insertion, as the key must be final when it is
				// hashed. If Fill returns false neither is added; a key already in the map gets
				// the new value.
				TKey Key{};
				TValue Value{};
				if (Fill(&Key, &Value)) { static_cast<TMapType*>(Map)->Add(MoveTemp(Key), MoveTemp(Value)); }
			}
			void Rehash(void* Map) const override
			{
				TMapType& Typed = *static_cast<TMapType*>(Map);
				TMapType Rebuilt;
				// Walks the pairs without looking up keys, since a lookup by an edited key could
				// fail. If two keys have become equal, the pair visited later supplies the value
				// and the map ends up one pair shorter.
				for (auto& Pair : Typed) { Rebuilt.Add(MoveTemp(Pair.Key), MoveTemp(Pair.Value)); }
				Typed = MoveTemp(Rebuilt);
			}
			void Copy(void* Dest, const void* Src) const override { *static_cast<TMapType*>(Dest) = *static_cast<const TMapType*>(Src); }
			const void* Find(const void* Map, const void* Key) const override
			{
				// Gives the address of the stored value, or null when the key is absent.
				return static_cast<const TMapType*>(Map)->Find(*static_cast<const TKey*>(Key));
			}
		};

		/** The property for a C++ type; the caller gives it its accessor. */
		template <typename TValue>
		FProperty* MakeProperty(FName Name, EPropertyFlags Flags)
		{
			// The kind is chosen at compile time from the exact type, so uint8 becomes an
			// FByteProperty while an enum stored in a uint8 becomes an FEnumProperty of size 1.
			// Enum, class and struct lookups are passed as functions, not called: a type whose
			// member refers to itself would otherwise need its own registration finished while its
			// table is still being built.
			if constexpr (std::is_same_v<TValue, bool>) { return new FBoolProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, int32>) { return new FIntProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, int64>) { return new FInt64Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, float>) { return new FFloatProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, double>) { return new FDoubleProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, int8>) { return new FInt8Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, int16>) { return new FInt16Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, uint8>) { return new FByteProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, uint16>) { return new FUInt16Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, uint32>) { return new FUInt32Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, uint64>) { return new FUInt64Property(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, FString>) { return new FStrProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, FText>) { return new FTextProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, FName>) { return new FNameProperty(Name, Flags); }
			else if constexpr (std::is_same_v<TValue, FByteBulkData>) { return new FBulkDataProperty(Name, Flags); }
			else if constexpr (std::is_enum_v<TValue>) { return new FEnumProperty(Name, Flags, &StaticEnum<TValue>, (int32)sizeof(TValue)); }
			else if constexpr (TIsEnumAsByte<TValue>::value) { return new FEnumProperty(Name, Flags, &StaticEnum<typename TIsEnumAsByte<TValue>::Enum>, 1); }
			else if constexpr (TIsSoftObjectPtr<TValue>::value) { return new FSoftObjectProperty(Name, Flags, &TIsSoftObjectPtr<TValue>::Pointee::StaticClass); }
			else if constexpr (TIsSoftClassPtr<TValue>::value) { return new FSoftClassProperty(Name, Flags, &TIsSoftClassPtr<TValue>::Pointee::StaticClass); }
			else if constexpr (TIsObjectPtr<TValue>::value)
			{
				// The ops are made for TValue itself, either T* or TObjectPtr<T>, because they
				// read and write the member in its declared form.
				return new FObjectProperty(Name, Flags, &TIsObjectPtr<TValue>::Pointee::StaticClass, TUniquePtr<FObjectPtrOps>(new TObjectPtrOps<TValue>()));
			}
			else if constexpr (TIsTSet<TValue>::value)
			{
				using TElement = typename TIsTSet<TValue>::Element;
				// The element property repeats the name and flags but gets no accessor here: the
				// set operations hand out the element addresses. The call recurses, so an element
				// type with no property kind stops the build just as a member would.
				return new FSetProperty(Name, Flags, MakeProperty<TElement>(Name, Flags), TUniquePtr<FScriptSetOps>(new TSetOps<TElement>()));
			}
			else if constexpr (TIsTMap<TValue>::value)
			{
				using TKey = typename TIsTMap<TValue>::Key;
				using TMapValue = typename TIsTMap<TValue>::Value;
				// Key and value each get a property of their own: TMap<FName, FString> yields an
				// FNameProperty and an FStrProperty, both under the map's name.
				return new FMapProperty(Name, Flags, MakeProperty<TKey>(Name, Flags), MakeProperty<TMapValue>(Name, Flags),
					TUniquePtr<FScriptMapOps>(new TMapOps<TKey, TMapValue>()));
			}
			else if constexpr (TIsTArray<TValue>::value)
			{
				using TElement = typename TIsTArray<TValue>::Element;
				// Nested types unfold from the outside in: TArray<TSet<FName>> gives an array
				// property holding a set property holding a name property.
				return new FArrayProperty(Name, Flags, MakeProperty<TElement>(Name, Flags), TUniquePtr<FScriptArrayOps>(new TArrayOps<TElement>()));
			}
			else if constexpr (CHasStaticStruct<TValue>) { return new FStructProperty(Name, Flags, &TValue::StaticStruct); }
			else if constexpr (CHasBaseStructure<TValue>) { return new FStructProperty(Name, Flags, &TBaseStructure<TValue>::Get); }
			else { static_assert(sizeof(TValue) == 0, "This member type has no property kind yet"); return nullptr; }
		}

		template <class TOwner, typename TValue, typename TMemberOwner>
		FProperty& AddMemberProperty(UStruct& Owner, const TCHAR* Name, TValue TMemberOwner::* Member, EPropertyFlags Flags)
		{
			static_assert(std::is_base_of_v<TMemberOwner, TOwner>, "The member must belong to the type or a base of it");
			// TValue is deduced from the member pointer, so changing the member's type changes the
			// property kind by itself. Records match by name and type, so after such a change, or
			// a new Name, stored entries no longer reach the member.
			FProperty* Property = MakeProperty<TValue>(FName(Name), Flags);
			// The accessor is set before the property joins the table, so the owner does not
			// receive one that cannot find its member.
			Property->SetAccessor(TUniquePtr<FPropertyAccessor>(new TMemberAccessor<TOwner, TValue, TMemberOwner>(Member)));
			Owner.AddProperty(Property);
			return *Property;
		}
	}

	/** The table of a class, filled in IMPLEMENT_CLASS. */
	template <class TClass>
	class TClassBuilder
	{
	public:
		explicit TClassBuilder(UClass& InClass) : Class(InClass) {}

		// Flags default to CPF_None here, unlike in TStructBuilder, so a class member that should
		// be editable has to say so.
		template <typename TValue, typename TMemberOwner>
		FPropertyBuilder Property(const TCHAR* Name, TValue TMemberOwner::* Member, EPropertyFlags Flags = CPF_None)
		{
			return FPropertyBuilder(Private::AddMemberProperty<TClass>(Class, Name, Member, Flags));
		}
		/** Class metadata: "DisplayName", "ToolTip" (the description settings views show). */
		TClassBuilder& Meta(const TCHAR* Key, const FString& Value) { Class.SetMetaData(Key, Value); return *this; }
		UClass& GetClass() const { return Class; }

	private:
		UClass& Class;
	};

	/** The table of a struct, filled in IMPLEMENT_STRUCT. Every field is written in the struct's text. */
	template <class TStruct>
	class TStructBuilder
	{
	public:
		explicit TStructBuilder(UScriptStruct& InStruct) : Struct(InStruct) {}

		// TOwner is given and the other types are deduced, so fields inherited from a base struct
		// can be listed too. The default is CPF_Edit.
		template <typename TValue, typename TMemberOwner>
		FPropertyBuilder Property(const TCHAR* Name, TValue TMemberOwner::* Member, EPropertyFlags Flags = CPF_Edit)
		{
			return FPropertyBuilder(Private::AddMemberProperty<TStruct>(Struct, Name, Member, Flags));
		}
		TStructBuilder& Meta(const TCHAR* Key, const FString& Value) { Struct.SetMetaData(Key, Value); return *this; }

	private:
		UScriptStruct& Struct;
	};

	namespace Private
	{
		/** Runs a registration when a library loads. */
		struct FTypeRegistrant
		{
			// The function runs inside the constructor and its result is dropped. The order of
			// static objects across source files is not fixed, so a registration must fetch the
			// types it depends on through their own functions.
			template <typename FunctionType>
			explicit FTypeRegistrant(FunctionType Function) { (void)Function(); }
		};

		// Constructor is null for an abstract class and for one that has neither of the
		// constructors RegisterClass looks for.
		COREUOBJECT_API UClass* NewRegisteredClass(const TCHAR* CppName, const TCHAR* PackageName, UClass* SuperClass, EClassFlags Flags,
			const TCHAR* ConfigName, UClass::FConstructor Constructor);
		COREUOBJECT_API void FinishClassRegistration(UClass* Class);
		COREUOBJECT_API UScriptStruct* NewRegisteredStruct(const TCHAR* CppName, const TCHAR* PackageName, TUniquePtr<UScriptStruct::ICppStructOps> Ops);
		COREUOBJECT_API UEnum* RegisterEnum(const TCHAR* CppName, const TCHAR* PackageName, const FEnumEntry* Entries, int32 NumEntries);

		template <class TClass, typename BuildType>
		UClass* RegisterClass(const TCHAR* CppName, BuildType Build)
		{
			UClass* SuperClass = nullptr;
			// A root class names itself as Super and gets no superclass; calling StaticClass there
			// would lead back into its own registration. For other classes the call obtains the
			// base before the derived class is made.
			if constexpr (!std::is_same_v<TClass, typename TClass::Super>) { SuperClass = TClass::Super::StaticClass(); }
			UClass::FConstructor Constructor = nullptr;
			if constexpr (!std::is_abstract_v<TClass>)
			{
				// The constructor taking an initializer wins when a class has both. One that is
				// not publicly accessible counts as absent, which leaves Constructor null with no
				// compile error.
				if constexpr (std::is_constructible_v<TClass, const FObjectInitializer&>)
				{
					Constructor = [](const FObjectInitializer& Initializer) -> UObject* { return new TClass(Initializer); };
				}
				else if constexpr (std::is_default_constructible_v<TClass>)
				{
					Constructor = [](const FObjectInitializer&) -> UObject* { return new TClass(); };
				}
			}
			UClass* Class = NewRegisteredClass(CppName, TClass::StaticPackage(), SuperClass, TClass::StaticClassFlags, TClass::StaticConfigName(), Constructor);
			TClassBuilder<TClass> Builder(*Class);
			Build(Builder);
			// Comes after Build, so the finishing step sees the full table and the class metadata.
			FinishClassRegistration(Class);
			return Class;
		}

		template <typename TStruct>
		struct TCppStructOps final : UScriptStruct::ICppStructOps
		{
			// True when both functions exist and accept these arguments; having one of the two is
			// not enough. FSoftObjectPath qualifies, and FSoftClassPath does through inheritance.
			static constexpr bool bHasTextItems = requires(const TStruct& Const, TStruct& Mutable, FString& Out, const TCHAR*& In) {
				{ Const.ExportTextItem(Out, Const, (UObject*)nullptr, 0, (UObject*)nullptr) } -> std::convertible_to<bool>;
				{ Mutable.ImportTextItem(In, 0, (UObject*)nullptr, (FOutputDevice*)nullptr) } -> std::convertible_to<bool>;
			};

			// The pair for structs that write their own record with bulk sections. As above, a
			// struct with just the writer or just the reader is treated as having neither.
			static constexpr bool bHasBulkRecord = requires(const TStruct& Const, TStruct& Mutable, UE::CoreUObject::FRecordBulkSections& Bulk,
				const FJsonObject& Record, const UE::CoreUObject::FPropertyRecordOptions& Options) {
				{ Const.WriteBulkRecord(Bulk) } -> std::convertible_to<TSharedPtr<FJsonValue>>;
				{ Mutable.ReadBulkRecord(Record, Options) } -> std::convertible_to<bool>;
			};

			// A virtual function is compiled with the class, so each registered struct must be
			// copy-assignable.
			void Copy(void* Dest, const void* Src) const override { *static_cast<TStruct*>(Dest) = *static_cast<const TStruct*>(Src); }
			bool HasTextItems() const override { return bHasTextItems; }
			bool ExportTextItem(FString& ValueStr, const void* Value, uint32 PortFlags) const override
			{
				if constexpr (bHasTextItems)
				{
					const TStruct& Typed = *static_cast<const TStruct*>(Value);
					// The value is passed as its own default, and the parent and root scope are
					// null. An implementation therefore cannot leave out what equals the default
					// or rely on those objects.
					return Typed.ExportTextItem(ValueStr, Typed, nullptr, (int32)PortFlags, nullptr);
				}
				else { return false; }
			}
			bool ImportTextItem(const TCHAR*& Buffer, void* Value, uint32 PortFlags) const override
			{
				// Buffer goes through by reference, so the struct's function can advance the
				// caller's position. There is no error device: failure is reported by the return
				// value.
				if constexpr (bHasTextItems) { return static_cast<TStruct*>(Value)->ImportTextItem(Buffer, (int32)PortFlags, nullptr, nullptr); }
				else { return false; }
			}
			bool HasBulkRecord() const override { return bHasBulkRecord; }
			TSharedPtr<FJsonValue> WriteBulkRecord(const void* Value, UE::CoreUObject::FRecordBulkSections& Bulk) const override
			{
				// The branch is discarded at compile time for structs without the function, where
				// the call would not compile. HasBulkRecord tells that case apart from a null the
				// struct itself returns.
				if constexpr (bHasBulkRecord) { return static_cast<const TStruct*>(Value)->WriteBulkRecord(Bulk); }
				else { return nullptr; }
			}
			bool ReadBulkRecord(void* Value, const FJsonObject& Record, const UE::CoreUObject::FPropertyRecordOptions& Options) const override
			{
				if constexpr (bHasBulkRecord) { return static_cast<TStruct*>(Value)->ReadBulkRecord(Record, Options); }
				else { return false; }
			}
		};

		template <class TStruct, typename BuildType>
		UScriptStruct* RegisterStruct(const TCHAR* CppName, const TCHAR* PackageName, BuildType Build)
		{
			// Each call makes a new UScriptStruct, so the caller has to keep the result and call
			// once, as IMPLEMENT_BASE_STRUCTURE does with its static local. Unlike a class, a
			// struct needs no finishing step after Build.
			UScriptStruct* Struct = NewRegisteredStruct(CppName, PackageName, TUniquePtr<UScriptStruct::ICppStructOps>(new TCppStructOps<TStruct>()));
			TStructBuilder<TStruct> Builder(*Struct);
			Build(Builder);
			return Struct;
		}
	}
}

/**
 * Defines TBaseStructure<TStruct>::Get() for a value type that cannot declare StaticStruct (see
 * DECLARE_BASE_STRUCTURE), with its table through `Struct`.
 */
#define IMPLEMENT_BASE_STRUCTURE(TStruct, CppName, TPackage, ...) \
	UScriptStruct* TBaseStructure<TStruct>::Get() \
	{ \
		static UScriptStruct* const Registered = ::UE::CoreUObject::Private::RegisterStruct<TStruct>(CppName, TPackage, \
			[](::UE::CoreUObject::TStructBuilder<TStruct>& Struct) { using ThisStruct = TStruct; (void)sizeof(ThisStruct); (void)Struct; __VA_ARGS__ }); \
		return Registered; \
	}
