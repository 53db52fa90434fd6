// Properties: the entries of a type's table. Each knows its name, flags and metadata, finds its
// value inside an object or struct, and writes and reads the value as the engine's text form
// (what config files and the details view use). Also the property-change event and the field
// iterator.
#pragma once

#include <atomic>

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/ObjectMacros.h"

class FOutputDevice;
class UClass;
class UEnum;
class UObject;
class UScriptStruct;
class UStruct;

namespace UE::CoreUObject
{
	/** Finds a property's value inside its container (an object or a struct value). */
	struct FPropertyAccessor
	{
		virtual ~FPropertyAccessor() = default;
		virtual void* Get(void* Container) const = 0;
		/** Whether the value lies at the same distance from the start of every container. */
		virtual bool HasFixedOffset() const { return false; }
	};
}

class COREUOBJECT_API FProperty
{
public:
	FProperty(FName InName, EPropertyFlags InFlags);
	virtual ~FProperty();
	FProperty(const FProperty&) = delete;
	FProperty& operator=(const FProperty&) = delete;

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }

	EPropertyFlags PropertyFlags = CPF_None;
	bool HasAnyPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) != 0; }
	bool HasAllPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) == Flags; }
	void SetPropertyFlags(EPropertyFlags Flags) { PropertyFlags |= Flags; }
	void ClearPropertyFlags(EPropertyFlags Flags) { PropertyFlags = PropertyFlags & ~Flags; }

	/** The class or struct whose table holds the property; null for an array's element. */
	UStruct* GetOwnerStruct() const { return Owner; }
	UClass* GetOwnerClass() const;
	/** The C++ type, such as "int32" or "TArray<FTeskuStylePreset>". */
	virtual FString GetCPPType() const = 0;
	/** GetCPPType, made once: records write and compare it for every member of every object. */
	const FString& GetCachedCPPType() const;
	/** What the record writer writes before each value of the property (its name and type), made once by Make. */
	const TArray<uint8>& GetRecordPrefix(TFunctionRef<TArray<uint8>()> Make) const;

	const FString* FindMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const TCHAR* Key) const;
	bool HasMetaData(const TCHAR* Key) const { return FindMetaData(Key) != nullptr; }
	void SetMetaData(const TCHAR* Key, const FString& Value);
	/** The "DisplayName" metadata, else the name made readable ("bMcpEnabled" gives "Mcp Enabled"). */
	FText GetDisplayNameText() const;

	/** The value inside a container: an object (passed as UObject*) or a struct value. */
	template <typename ValueType = void>
	ValueType* ContainerPtrToValuePtr(void* Container) const { return static_cast<ValueType*>(ValueIn(Container)); }
	template <typename ValueType = void>
	const ValueType* ContainerPtrToValuePtr(const void* Container) const { return static_cast<const ValueType*>(ValueIn(const_cast<void*>(Container))); }

	/** Appends the value's text; with PPF_Delimited strings and names are quoted. */
	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const = 0;
	/** Reads a value; answers the text after it, or null (the value unchanged) when the text does not fit. */
	virtual const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags,
		FOutputDevice* ErrorText = nullptr) const = 0;
	virtual void CopyCompleteValue(void* Dest, const void* Src) const = 0;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const = 0;

	/** Stand-in: set by the type's table. */
	void SetOwner(UStruct* InOwner) { Owner = InOwner; }
	void SetAccessor(TUniquePtr<UE::CoreUObject::FPropertyAccessor> InAccessor);

protected:
	void* ValuePtrIn(void* Container) const;

private:
	/** No offset known yet, or none that holds for every container. */
	static constexpr int64 NoFixedOffset = MIN_int64;

	/** Every member of every object written, copied or compared is found here: a member's offset once known needs no call. */
	void* ValueIn(void* Container) const
	{
		const int64 Offset = FixedOffset.load(std::memory_order_relaxed);
		return Offset != NoFixedOffset ? static_cast<uint8*>(Container) + Offset : ValuePtrIn(Container);
	}

	FName Name;
	UStruct* Owner = nullptr;
	TUniquePtr<UE::CoreUObject::FPropertyAccessor> Accessor;
	/** Learnt from the first container asked about, when the accessor has a fixed offset. */
	mutable std::atomic<int64> FixedOffset{NoFixedOffset};
	TMap<FString, FString> MetaData;
	mutable std::atomic<const FString*> CachedCPPType{nullptr};
	mutable std::atomic<const TArray<uint8>*> CachedRecordPrefix{nullptr};
};

class COREUOBJECT_API FBoolProperty : public FProperty
{
public:
	using FProperty::FProperty;
	FString GetCPPType() const override { return TEXT("bool"); }
	bool GetPropertyValue(const void* Value) const { return *static_cast<const bool*>(Value); }
	void SetPropertyValue(void* Value, bool bNewValue) const { *static_cast<bool*>(Value) = bNewValue; }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { *static_cast<bool*>(Dest) = *static_cast<const bool*>(Src); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override { return *static_cast<const bool*>(A) == *static_cast<const bool*>(B); }
};

/** Integers and floating-point numbers, read and written through int64 or double. */
class COREUOBJECT_API FNumericProperty : public FProperty
{
public:
	using FProperty::FProperty;
	virtual bool IsFloatingPoint() const = 0;
	virtual int64 GetSignedIntPropertyValue(const void* Value) const = 0;
	virtual void SetIntPropertyValue(void* Value, int64 NewValue) const = 0;
	virtual double GetFloatingPointPropertyValue(const void* Value) const = 0;
	virtual void SetFloatingPointPropertyValue(void* Value, double NewValue) const = 0;
};

/** A number property over the C++ type T (int32, int64, float or double). */
template <typename T>
class TNumericProperty : public FNumericProperty
{
public:
	using FNumericProperty::FNumericProperty;
	bool IsFloatingPoint() const override { return std::is_floating_point_v<T>; }
	int64 GetSignedIntPropertyValue(const void* Value) const override { return (int64)*static_cast<const T*>(Value); }
	void SetIntPropertyValue(void* Value, int64 NewValue) const override { *static_cast<T*>(Value) = (T)NewValue; }
	double GetFloatingPointPropertyValue(const void* Value) const override { return (double)*static_cast<const T*>(Value); }
	void SetFloatingPointPropertyValue(void* Value, double NewValue) const override { *static_cast<T*>(Value) = (T)NewValue; }
	void CopyCompleteValue(void* Dest, const void* Src) const override { *static_cast<T*>(Dest) = *static_cast<const T*>(Src); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override { return *static_cast<const T*>(A) == *static_cast<const T*>(B); }
};

class COREUOBJECT_API FIntProperty : public TNumericProperty<int32>
{
public:
	using TNumericProperty::TNumericProperty;
	FString GetCPPType() const override { return TEXT("int32"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
};

class COREUOBJECT_API FInt64Property : public TNumericProperty<int64>
{
public:
	using TNumericProperty::TNumericProperty;
	FString GetCPPType() const override { return TEXT("int64"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
};

class COREUOBJECT_API FFloatProperty : public TNumericProperty<float>
{
public:
	using TNumericProperty::TNumericProperty;
	FString GetCPPType() const override { return TEXT("float"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
};

class COREUOBJECT_API FDoubleProperty : public TNumericProperty<double>
{
public:
	using TNumericProperty::TNumericProperty;
	FString GetCPPType() const override { return TEXT("double"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
};

/** The other integer widths: int8, int16, uint8 (without an enum), uint16, uint32 and uint64. */
template <typename T>
class TIntegerProperty : public TNumericProperty<T>
{
public:
	using TNumericProperty<T>::TNumericProperty;
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
};

class COREUOBJECT_API FInt8Property : public TIntegerProperty<int8>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("int8"); }
};

class COREUOBJECT_API FInt16Property : public TIntegerProperty<int16>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("int16"); }
};

class COREUOBJECT_API FByteProperty : public TIntegerProperty<uint8>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("uint8"); }
};

class COREUOBJECT_API FUInt16Property : public TIntegerProperty<uint16>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("uint16"); }
};

class COREUOBJECT_API FUInt32Property : public TIntegerProperty<uint32>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("uint32"); }
};

class COREUOBJECT_API FUInt64Property : public TIntegerProperty<uint64>
{
public:
	using TIntegerProperty::TIntegerProperty;
	FString GetCPPType() const override { return TEXT("uint64"); }
};

class COREUOBJECT_API FStrProperty : public FProperty
{
public:
	using FProperty::FProperty;
	FString GetCPPType() const override { return TEXT("FString"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { *static_cast<FString*>(Dest) = *static_cast<const FString*>(Src); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
};

class COREUOBJECT_API FNameProperty : public FProperty
{
public:
	using FProperty::FProperty;
	FString GetCPPType() const override { return TEXT("FName"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { *static_cast<FName*>(Dest) = *static_cast<const FName*>(Src); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
};

/** An FText, kept as its source string. */
class COREUOBJECT_API FTextProperty : public FProperty
{
public:
	using FProperty::FProperty;
	FString GetCPPType() const override { return TEXT("FText"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
};

/** An enum value stored in ElementSize bytes (an enum class over uint8, int32, ...). */
class COREUOBJECT_API FEnumProperty : public FProperty
{
public:
	FEnumProperty(FName InName, EPropertyFlags InFlags, UEnum* (*InGetEnum)(), int32 InElementSize);
	UEnum* GetEnum() const { return GetEnumFunc(); }
	FString GetCPPType() const override;
	int64 GetValue(const void* Value) const;
	void SetValue(void* Value, int64 NewValue) const;
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { SetValue(Dest, GetValue(Src)); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override { return GetValue(A) == GetValue(B); }

private:
	UEnum* (*GetEnumFunc)() = nullptr;
	int32 ElementSize = 1;
};

/** An FByteBulkData member: a package keeps its bytes in a binary section, other records as base64 text. */
class COREUOBJECT_API FBulkDataProperty : public FProperty
{
public:
	using FProperty::FProperty;
	FString GetCPPType() const override { return TEXT("FByteBulkData"); }
	/** Packages of earlier builds stored such bytes as base64 text in an FString member of the same name. */
	static bool ReadsStoredType(const FString& Type) { return Type == TEXT("FString"); }
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
};

class COREUOBJECT_API FStructProperty : public FProperty
{
public:
	FStructProperty(FName InName, EPropertyFlags InFlags, UScriptStruct* (*InGetStruct)());
	UScriptStruct* GetStruct() const { return GetStructFunc(); }
	FString GetCPPType() const override;
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

private:
	UScriptStruct* (*GetStructFunc)() = nullptr;
};

namespace UE::CoreUObject
{
	/** How an array property sizes a TArray of its element type and finds its elements. */
	struct FScriptArrayOps
	{
		virtual ~FScriptArrayOps() = default;
		virtual int32 Num(const void* Array) const = 0;
		/** Grows with default elements or shrinks from the end. */
		virtual void Resize(void* Array, int32 NewNum) const = 0;
		virtual void* GetElement(void* Array, int32 Index) const = 0;
		virtual void Copy(void* Dest, const void* Src) const = 0;
	};
}

class COREUOBJECT_API FArrayProperty : public FProperty
{
public:
	FArrayProperty(FName InName, EPropertyFlags InFlags, FProperty* InInner, TUniquePtr<UE::CoreUObject::FScriptArrayOps> InOps);
	~FArrayProperty() override;
	/** The element's property (it has no container of its own). */
	FProperty* Inner = nullptr;
	const UE::CoreUObject::FScriptArrayOps& GetArrayOps() const { return *Ops; }
	FString GetCPPType() const override;
	/** "(Element,Element)". Config files write one line per element instead. */
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { Ops->Copy(Dest, Src); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

private:
	TUniquePtr<UE::CoreUObject::FScriptArrayOps> Ops;
};

namespace UE::CoreUObject
{
	/** How an object property reads and writes its C++ member (a TObjectPtr<T> or a T*). */
	struct FObjectPtrOps
	{
		virtual ~FObjectPtrOps() = default;
		virtual UObject* Get(const void* Value) const = 0;
		virtual void Set(void* Value, UObject* Object) const = 0;
	};

	/** How a set property reaches a TSet of its element type. */
	struct FScriptSetOps
	{
		virtual ~FScriptSetOps() = default;
		virtual int32 Num(const void* Set) const = 0;
		virtual void Empty(void* Set) const = 0;
		/** Each element in set order; an element may be changed if Rehash follows. */
		virtual void ForEach(void* Set, TFunctionRef<void(void* Element)> Visit) const = 0;
		/** Fills a new default element and adds it when Fill answers true (a duplicate is dropped). */
		virtual void Add(void* Set, TFunctionRef<bool(void* Element)> Fill) const = 0;
		/** Rebuilds the hash after elements were changed in place, keeping their order. */
		virtual void Rehash(void* Set) const = 0;
		virtual void Copy(void* Dest, const void* Src) const = 0;
		virtual bool Contains(const void* Set, const void* Element) const = 0;
	};

	/** How a map property reaches a TMap of its key and value types. */
	struct FScriptMapOps
	{
		virtual ~FScriptMapOps() = default;
		virtual int32 Num(const void* Map) const = 0;
		virtual void Empty(void* Map) const = 0;
		/** Each pair in map order; a key may be changed if Rehash follows. */
		virtual void ForEach(void* Map, TFunctionRef<void(void* Key, void* Value)> Visit) const = 0;
		/** Fills a new default pair and adds it when Fill answers true (a later key replaces an earlier value). */
		virtual void Add(void* Map, TFunctionRef<bool(void* Key, void* Value)> Fill) const = 0;
		virtual void Rehash(void* Map) const = 0;
		virtual void Copy(void* Dest, const void* Src) const = 0;
		/** The value of the key, or null. */
		virtual const void* Find(const void* Map, const void* Key) const = 0;
	};
}

/** A hard reference to an object of PropertyClass (a TObjectPtr<T> or T* member); written as the object's path. */
class COREUOBJECT_API FObjectProperty : public FProperty
{
public:
	FObjectProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetClass)(), TUniquePtr<UE::CoreUObject::FObjectPtrOps> InOps);
	~FObjectProperty() override;
	UClass* GetPropertyClass() const { return GetClassFunc(); }
	UObject* GetObjectPropertyValue(const void* PropertyValue) const { return Ops->Get(PropertyValue); }
	void SetObjectPropertyValue(void* PropertyValue, UObject* Object) const { Ops->Set(PropertyValue, Object); }
	FString GetCPPType() const override;
	/** The object's path, or "None". */
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	/** Finds (or loads) the object of the path; a path of no object of the class does not fit. */
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { SetObjectPropertyValue(Dest, GetObjectPropertyValue(Src)); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override { return GetObjectPropertyValue(A) == GetObjectPropertyValue(B); }

private:
	UClass* (*GetClassFunc)() = nullptr;
	TUniquePtr<UE::CoreUObject::FObjectPtrOps> Ops;
};

class COREUOBJECT_API FSetProperty : public FProperty
{
public:
	FSetProperty(FName InName, EPropertyFlags InFlags, FProperty* InElementProp, TUniquePtr<UE::CoreUObject::FScriptSetOps> InOps);
	~FSetProperty() override;
	FProperty* ElementProp = nullptr;
	const UE::CoreUObject::FScriptSetOps& GetSetOps() const { return *Ops; }
	FString GetCPPType() const override;
	/** "(Element,Element)". */
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { Ops->Copy(Dest, Src); }
	/** Same elements, whatever their order. */
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

private:
	TUniquePtr<UE::CoreUObject::FScriptSetOps> Ops;
};

class COREUOBJECT_API FMapProperty : public FProperty
{
public:
	FMapProperty(FName InName, EPropertyFlags InFlags, FProperty* InKeyProp, FProperty* InValueProp, TUniquePtr<UE::CoreUObject::FScriptMapOps> InOps);
	~FMapProperty() override;
	FProperty* KeyProp = nullptr;
	FProperty* ValueProp = nullptr;
	const UE::CoreUObject::FScriptMapOps& GetMapOps() const { return *Ops; }
	FString GetCPPType() const override;
	/** "((Key,Value),(Key,Value))". */
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override { Ops->Copy(Dest, Src); }
	/** Same keys with identical values, whatever their order. */
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

private:
	TUniquePtr<UE::CoreUObject::FScriptMapOps> Ops;
};

/** A TSoftObjectPtr: the path of an object of PropertyClass, written as the path text. */
class COREUOBJECT_API FSoftObjectProperty : public FProperty
{
public:
	FSoftObjectProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetClass)());
	/** The class the referenced object must be of. */
	UClass* GetPropertyClass() const { return GetClassFunc(); }
	FString GetCPPType() const override;
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const override;
	void CopyCompleteValue(void* Dest, const void* Src) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

private:
	UClass* (*GetClassFunc)() = nullptr;
};

/** A TSoftClassPtr: the path of a class derived from the meta class. */
class COREUOBJECT_API FSoftClassProperty : public FSoftObjectProperty
{
public:
	FSoftClassProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetMetaClass)());
	UClass* GetMetaClass() const { return GetPropertyClass(); }
	FString GetCPPType() const override;
};

namespace EPropertyChangeType
{
	enum Type : uint32
	{
		Unspecified = 1 << 0,
		ArrayAdd = 1 << 1,
		ArrayRemove = 1 << 2,
		ArrayClear = 1 << 3,
		ValueSet = 1 << 4,
		Duplicate = 1 << 5,
		Interactive = 1 << 6,
		Redirected = 1 << 7,
		ArrayMove = 1 << 8,
		ToggleEditable = 1 << 9,
	};
}

/** What changed in an edit: the edited property and the member property of the object that holds it. */
struct FPropertyChangedEvent
{
	explicit FPropertyChangedEvent(FProperty* InProperty, EPropertyChangeType::Type InChangeType = EPropertyChangeType::Unspecified)
		: Property(InProperty), MemberProperty(InProperty), ChangeType(InChangeType)
	{
	}

	/** For an edit inside a struct or array: the object's own property that contains the edited one. */
	void SetActiveMemberProperty(FProperty* InActiveMemberProperty) { MemberProperty = InActiveMemberProperty; }
	FName GetPropertyName() const { return Property ? Property->GetFName() : FName(); }
	FName GetMemberPropertyName() const { return MemberProperty ? MemberProperty->GetFName() : FName(); }

	/** The property that was edited (a field, for an edit inside a struct). */
	FProperty* Property = nullptr;
	/** The object's own property. */
	FProperty* MemberProperty = nullptr;
	EPropertyChangeType::Type ChangeType = EPropertyChangeType::Unspecified;
	int32 ObjectIteratorIndex = INDEX_NONE;
};

namespace EFieldIteratorFlags
{
	enum SuperClassFlags
	{
		ExcludeSuper = 0,
		IncludeSuper,
	};
}

/** Walks the properties of a type (the super type's first) that are of type T. */
template <class T>
class TFieldIterator
{
public:
	explicit TFieldIterator(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper);

	explicit operator bool() const { return Index < Fields.Num(); }
	TFieldIterator& operator++() { ++Index; Skip(); return *this; }
	T* operator*() const { return static_cast<T*>(Fields[Index]); }
	T* operator->() const { return static_cast<T*>(Fields[Index]); }

private:
	void Skip()
	{
		while (Index < Fields.Num() && !dynamic_cast<T*>(Fields[Index])) { ++Index; }
	}

	TArray<FProperty*> Fields;
	int32 Index = 0;
};

#include "UObject/Class.h"

template <class T>
TFieldIterator<T>::TFieldIterator(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags SuperClassFlags)
{
	if (InStruct)
	{
		Fields = SuperClassFlags == EFieldIteratorFlags::IncludeSuper ? InStruct->GetProperties() : InStruct->GetOwnProperties();
	}
	Skip();
}

/** The name made readable for a view: "bMcpEnabled" gives "Mcp Enabled", "McpPort" "Mcp Port". */
COREUOBJECT_API FString NameToDisplayString(const FString& InDisplayName, bool bIsBool);
