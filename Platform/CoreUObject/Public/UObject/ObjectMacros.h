// The reflection macros of engine headers, the object, class and property flags, and how a type
// declares itself when there is no header tool.
//
// UCLASS, USTRUCT, UENUM, UPROPERTY, UFUNCTION, UPARAM, UMETA and GENERATED_BODY expand to nothing:
// they stay in headers as documentation. What the header tool would generate is written by hand,
// once per type, beside GENERATED_BODY() in the header and as one registration in a source file:
//
//   // MySettings.h
//   UCLASS(config = EditorSettings)
//   class MYMODULE_API UMySettings : public UDeveloperSettings
//   {
//   	GENERATED_BODY()
//   	DECLARE_CLASS(UMySettings, UDeveloperSettings, CLASS_Config, CASTCLASS_None, TEXT("/Script/MyModule"), MYMODULE_API)
//   public:
//   	static const TCHAR* StaticConfigName() { return TEXT("EditorSettings"); }  // config classes only
//   	UPROPERTY(config, EditAnywhere, meta = (ClampMin = 1))
//   	int32 Port = 80;
//   };
//
//   // MySettings.cpp: the class is registered when the library loads, with its property table.
//   IMPLEMENT_CLASS(UMySettings,
//   	Class.Property(TEXT("Port"), &ThisClass::Port, CPF_Config | CPF_Edit).Meta(TEXT("ClampMin"), TEXT("1"));
//   )
//
// The table lists the saved or edited properties (name, member, flags, metadata); config files are
// loaded by name and type, and an unknown or unreadable entry is skipped. Classes without
// properties write IMPLEMENT_CLASS(UMyCommandlet). Every registered class can be found by its name
// (FindFirstObject<UClass>, GetDerivedClasses) and instantiated (NewObject).
//
// Structs: DECLARE_STRUCT(FMyStruct) inside the struct, IMPLEMENT_STRUCT(FMyStruct, TEXT("/Script/MyModule"),
// Struct.Property(TEXT("Name"), &ThisStruct::Name);) in a source file. Enums: DECLARE_ENUM(EMyEnum, MYMODULE_API)
// after the enum, IMPLEMENT_ENUM(EMyEnum, TEXT("/Script/MyModule"), {EMyEnum::A, TEXT("A"), TEXT("Label")}, ...).
#pragma once

#include "CoreTypes.h"
#include "Misc/EnumClassFlags.h"

// Header-tool markers: documentation only.
#define UCLASS(...)
#define USTRUCT(...)
#define UENUM(...)
#define UINTERFACE(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define UPARAM(...)
#define UMETA(...)
#define UDELEGATE(...)
#define GENERATED_BODY(...)
#define GENERATED_UCLASS_BODY(...)
#define GENERATED_USTRUCT_BODY(...)
#define GENERATED_IINTERFACE_BODY(...)

class UClass;
class UScriptStruct;
class UEnum;

/** Flags of a class. Config flags are inherited by sub-classes. */
enum EClassFlags : uint32
{
	CLASS_None = 0x00000000u,
	CLASS_Abstract = 0x00000001u,
	/** Config properties are written to the project's Default<Config>.ini. */
	CLASS_DefaultConfig = 0x00000002u,
	/** The class has config properties. */
	CLASS_Config = 0x00000004u,
	CLASS_Transient = 0x00000008u,
	CLASS_Optional = 0x00000010u,
	CLASS_Native = 0x00000080u,
	CLASS_NotPlaceable = 0x00000200u,
	CLASS_PerObjectConfig = 0x00000400u,
	CLASS_EditInlineNew = 0x00001000u,
	CLASS_CollapseCategories = 0x00002000u,
	CLASS_Interface = 0x00004000u,
	CLASS_Const = 0x00010000u,
	CLASS_Intrinsic = 0x10000000u,
	CLASS_Deprecated = 0x02000000u,
	CLASS_HideDropDown = 0x04000000u,
	CLASS_GlobalUserConfig = 0x08000000u,
	CLASS_ProjectUserConfig = 0x40000000u,
	/** A newer version of the class was loaded over it: nothing new should be made of this one. */
	CLASS_NewerVersionExists = 0x80000000u,

	/** What a sub-class takes over from its super class. */
	CLASS_Inherit = CLASS_Transient | CLASS_Optional | CLASS_DefaultConfig | CLASS_Config | CLASS_PerObjectConfig
		| CLASS_NotPlaceable | CLASS_Const | CLASS_HideDropDown
		| CLASS_GlobalUserConfig | CLASS_ProjectUserConfig,
};
ENUM_CLASS_FLAGS(EClassFlags)

/** Casting fast paths of the engine; kept for the signature of DECLARE_CLASS. */
enum EClassCastFlags : uint64
{
	CASTCLASS_None = 0,
};

/** Flags of an object. */
enum EObjectFlags : int32
{
	RF_NoFlags = 0x00000000,
	RF_Public = 0x00000001,
	RF_Standalone = 0x00000002,
	RF_MarkAsNative = 0x00000004,
	RF_Transactional = 0x00000008,
	RF_ClassDefaultObject = 0x00000010,
	RF_ArchetypeObject = 0x00000020,
	RF_Transient = 0x00000040,
	RF_MarkAsRootSet = 0x00000080,
	RF_TagGarbageTemp = 0x00000100,
	RF_NeedInitialization = 0x00000200,
	RF_NeedLoad = 0x00000400,
	/** Made by its outer's constructor (CreateDefaultSubobject). */
	RF_DefaultSubObject = 0x00040000,
	RF_WasLoaded = 0x00080000,
	RF_LoadCompleted = 0x00200000,
	/** The object waits for the next garbage collection to delete it. */
	RF_MirroredGarbage = 0x40000000,
	RF_AllFlags = 0x7fffffff,
};
ENUM_CLASS_FLAGS(EObjectFlags)

/** Flags of a property. */
enum EPropertyFlags : uint64
{
	CPF_None = 0,
	CPF_Edit = 0x0000000000000001ull,
	CPF_ConstParm = 0x0000000000000002ull,
	CPF_BlueprintVisible = 0x0000000000000004ull,
	CPF_BlueprintReadOnly = 0x0000000000000010ull,
	CPF_EditFixedSize = 0x0000000000000040ull,
	CPF_DisableEditOnTemplate = 0x0000000000000800ull,
	CPF_Transient = 0x0000000000002000ull,
	/** Loaded from and saved to the class's config file. */
	CPF_Config = 0x0000000000004000ull,
	CPF_DisableEditOnInstance = 0x0000000000010000ull,
	CPF_EditConst = 0x0000000000020000ull,
	/** Config, always in the section of the class that declares it. */
	CPF_GlobalConfig = 0x0000000000040000ull,
	CPF_SaveGame = 0x0000000001000000ull,
	/** The value is an asset-registry tag of the object that holds it. */
	CPF_AssetRegistrySearchable = 0x0000010000000000ull,
	CPF_AdvancedDisplay = 0x0080000000000000ull,
};
ENUM_CLASS_FLAGS(EPropertyFlags)

/** How Rename behaves. */
typedef uint32 ERenameFlags;
#define REN_None (0x0000)
/** Only checks whether the rename could happen. */
#define REN_Test (0x0001)
#define REN_DoNotDirty (0x0004)
#define REN_DontCreateRedirectors (0x0010)
#define REN_NonTransactional (0x0020)
#define REN_ForceNoResetLoaders (0x0080)

/** How a value is written or read as text. */
enum EPropertyPortFlags : uint32
{
	PPF_None = 0x00000000,
	/** Inside a struct's or array's parentheses: strings are quoted. */
	PPF_Delimited = 0x00000002,
	/** Written for the config system. */
	PPF_ConfigOnly = 0x00000010,
	PPF_PropertyWindow = 0x00000080,
};
ENUM_CLASS_FLAGS(EPropertyPortFlags)

/** The name of a member, checked to exist when the code compiles. */
#define GET_MEMBER_NAME_CHECKED(ClassName, MemberName) ((void)sizeof(&ClassName::MemberName), FName(TEXT(#MemberName)))
#define GET_MEMBER_NAME_STRING_CHECKED(ClassName, MemberName) ((void)sizeof(&ClassName::MemberName), FString(TEXT(#MemberName)))

/**
 * What the header tool writes into a class: ThisClass and Super, StaticClass() and the static
 * flags. The class is defined once with IMPLEMENT_CLASS. Leaves the members after it private.
 */
#define DECLARE_CLASS(TClass, TSuperClass, TStaticFlags, TStaticCastFlags, TPackage, TRequiredAPI) \
public: \
	using ThisClass = TClass; \
	using Super = TSuperClass; \
	static constexpr EClassFlags StaticClassFlags = EClassFlags(TStaticFlags); \
	static const TCHAR* StaticPackage() { return TPackage; } \
	static UClass* StaticClass(); \
\
private:

/**
 * Registers a class when its library loads: its name (the C++ name without its prefix letter),
 * super class, flags, config name (StaticConfigName()) and constructor. The optional statements
 * after the class fill its table through `Class` (UE::CoreUObject::TClassBuilder<ThisClass>&).
 */
#define IMPLEMENT_CLASS(TClass, ...) \
	UClass* TClass::StaticClass() \
	{ \
		static UClass* const Registered = ::UE::CoreUObject::Private::RegisterClass<TClass>(TEXT(#TClass), \
			[](::UE::CoreUObject::TClassBuilder<TClass>& Class) { using ThisClass = TClass; (void)sizeof(ThisClass); (void)Class; __VA_ARGS__ }); \
		return Registered; \
	} \
	static const ::UE::CoreUObject::Private::FTypeRegistrant PREPROCESSOR_JOIN(GClassRegistrant_, TClass)(&TClass::StaticClass);

/** What the header tool writes into a struct: StaticStruct(). Defined once with IMPLEMENT_STRUCT. */
#define DECLARE_STRUCT(TStruct) \
public: \
	static UScriptStruct* StaticStruct();

/** Registers a struct and its fields (through `Struct`, a UE::CoreUObject::TStructBuilder<ThisStruct>&). */
#define IMPLEMENT_STRUCT(TStruct, TPackage, ...) \
	UScriptStruct* TStruct::StaticStruct() \
	{ \
		static UScriptStruct* const Registered = ::UE::CoreUObject::Private::RegisterStruct<TStruct>(TEXT(#TStruct), TPackage, \
			[](::UE::CoreUObject::TStructBuilder<TStruct>& Struct) { using ThisStruct = TStruct; (void)sizeof(ThisStruct); (void)Struct; __VA_ARGS__ }); \
		return Registered; \
	} \
	static const ::UE::CoreUObject::Private::FTypeRegistrant PREPROCESSOR_JOIN(GStructRegistrant_, TStruct)([]() { (void)TStruct::StaticStruct(); });

/** The enum's reflection, StaticEnum<TEnum>(); defined once with IMPLEMENT_ENUM. */
template <typename TEnum>
UEnum* StaticEnum();

#define DECLARE_ENUM(TEnum, TRequiredAPI) \
	template <> \
	TRequiredAPI UEnum* StaticEnum<TEnum>();

/** Registers an enum: entries of {value, name, display name} in declaration order. */
#define IMPLEMENT_ENUM(TEnum, TPackage, ...) \
	template <> \
	UEnum* StaticEnum<TEnum>() \
	{ \
		static const ::UE::CoreUObject::FEnumEntry Entries[] = {__VA_ARGS__}; \
		static UEnum* const Registered = ::UE::CoreUObject::Private::RegisterEnum(TEXT(#TEnum), TPackage, Entries, (int32)UE_ARRAY_COUNT(Entries)); \
		return Registered; \
	} \
	static const ::UE::CoreUObject::Private::FTypeRegistrant PREPROCESSOR_JOIN(GEnumRegistrant_, TEnum)([]() { (void)StaticEnum<TEnum>(); });
