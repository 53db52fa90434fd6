/*
 * Registers the reflection data of the test enum, struct and classes by tying a text name to each
 * listed member. Lookups by name and property text use these names, so changing one here breaks
 * the tests that spell it out. The order of the FTestPoint entries is also the order in which its
 * text is written: Label, X, Tag, Steps. Flags and metadata vary on purpose between members:
 * EditOnly lacks CPF_Config, for instance, and TransientNote has both CPF_Config and
 * CPF_Transient.
 */
#include "ObjectTestTypes.h"

// The names are given without the enum's prefix, and that is how values are exported. Reading
// takes "Spiky" as well as the qualified "ETestShape::Square", while a name that is not listed,
// such as "Hexagon", is refused.
IMPLEMENT_ENUM(ETestShape, TEXT("/Script/CoreUObjectTests"),
	{ETestShape::Round, TEXT("Round")},
	{ETestShape::Square, TEXT("Square"), TEXT("Four corners")},
	{ETestShape::Spiky, TEXT("Spiky")})

IMPLEMENT_STRUCT(FTestPoint, TEXT("/Script/CoreUObjectTests"),
	Struct.Property(TEXT("Label"), &ThisStruct::Label);
	Struct.Property(TEXT("X"), &ThisStruct::X).Meta(TEXT("ClampMin"), TEXT("0"));
	Struct.Property(TEXT("Tag"), &ThisStruct::Tag);
	Struct.Property(TEXT("Steps"), &ThisStruct::Steps);
)

IMPLEMENT_CLASS(UTestSettings,
	Class.Meta(TEXT("ToolTip"), TEXT("Settings of the tests."));
	Class.Property(TEXT("bFlag"), &ThisClass::bFlag, CPF_Config | CPF_Edit);
	Class.Property(TEXT("Count"), &ThisClass::Count, CPF_Config | CPF_Edit).Meta(TEXT("ClampMin"), TEXT("1")).Meta(TEXT("ClampMax"), TEXT("10"));
	Class.Property(TEXT("Big"), &ThisClass::Big, CPF_Config);
	Class.Property(TEXT("Ratio"), &ThisClass::Ratio, CPF_Config | CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.0")).Meta(TEXT("ClampMax"), TEXT("1.0"));
	Class.Property(TEXT("Precise"), &ThisClass::Precise, CPF_Config);
	Class.Property(TEXT("Label"), &ThisClass::Label, CPF_Config | CPF_Edit);
	Class.Property(TEXT("Tag"), &ThisClass::Tag, CPF_Config);
	Class.Property(TEXT("Shape"), &ThisClass::Shape, CPF_Config | CPF_Edit);
	Class.Property(TEXT("Point"), &ThisClass::Point, CPF_Config | CPF_Edit);
	Class.Property(TEXT("Words"), &ThisClass::Words, CPF_Config);
	Class.Property(TEXT("Points"), &ThisClass::Points, CPF_Config | CPF_Edit);
	Class.Property(TEXT("Asset"), &ThisClass::Asset, CPF_Config);
	Class.Property(TEXT("ClassPath"), &ThisClass::ClassPath, CPF_Config);
	Class.Property(TEXT("SettingsClass"), &ThisClass::SettingsClass, CPF_Config);
	Class.Property(TEXT("Folder"), &ThisClass::Folder, CPF_Config);
	Class.Property(TEXT("TransientNote"), &ThisClass::TransientNote, CPF_Config | CPF_Transient | CPF_Edit);
	Class.Property(TEXT("EditOnly"), &ThisClass::EditOnly, CPF_Edit).Meta(TEXT("DisplayName"), TEXT("Edited only"));
)

IMPLEMENT_CLASS(UTestMoreSettings,
	Class.Property(TEXT("Extra"), &ThisClass::Extra, CPF_Config);
)

IMPLEMENT_CLASS(UTestProjectSettings,
	Class.Property(TEXT("Root"), &ThisClass::Root, CPF_Config);
	Class.Property(TEXT("Names"), &ThisClass::Names, CPF_Config);
)

IMPLEMENT_CLASS(UTestThing,
	Class.Property(TEXT("Value"), &ThisClass::Value, CPF_Edit);
)

IMPLEMENT_CLASS(UTestDerivedThing)

IMPLEMENT_CLASS(UTestAbstractThing)
