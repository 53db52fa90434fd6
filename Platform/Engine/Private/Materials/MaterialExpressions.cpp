// The expression nodes of material graphs and their links.
#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionAdd.h"
#include "Materials/MaterialExpressionAppendVector.h"
#include "Materials/MaterialExpressionComponentMask.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionParticleColor.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureCoordinate.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "UObject/PropertyTable.h"

// Registers the expression nodes, their links and the sampler types for reflection, then supplies
// what the property tables cannot hold: output lists, input names and the linking itself. A node's
// constructors fill its Outputs, and a link stores an index into that list.
// FExpressionInput::Connect turns the index into a channel mask copied onto the link, so a node's
// outputs must be in place before anything is linked to it. Output order is therefore part of the
// contract: a new output in the middle would make stored indices select other channels.
IMPLEMENT_ENUM(EMaterialSamplerType, TEXT("/Script/Engine"),
	{SAMPLERTYPE_Color, TEXT("SAMPLERTYPE_Color")},
	{SAMPLERTYPE_Grayscale, TEXT("SAMPLERTYPE_Grayscale")},
	{SAMPLERTYPE_Alpha, TEXT("SAMPLERTYPE_Alpha")},
	{SAMPLERTYPE_Normal, TEXT("SAMPLERTYPE_Normal")},
	{SAMPLERTYPE_Masks, TEXT("SAMPLERTYPE_Masks")},
	{SAMPLERTYPE_DistanceFieldFont, TEXT("SAMPLERTYPE_DistanceFieldFont")},
	{SAMPLERTYPE_LinearColor, TEXT("SAMPLERTYPE_LinearColor")},
	{SAMPLERTYPE_LinearGrayscale, TEXT("SAMPLERTYPE_LinearGrayscale")},
	{SAMPLERTYPE_Data, TEXT("SAMPLERTYPE_Data")},
	{SAMPLERTYPE_External, TEXT("SAMPLERTYPE_External")},
	{SAMPLERTYPE_VirtualColor, TEXT("SAMPLERTYPE_VirtualColor")},
	{SAMPLERTYPE_VirtualGrayscale, TEXT("SAMPLERTYPE_VirtualGrayscale")},
	{SAMPLERTYPE_VirtualAlpha, TEXT("SAMPLERTYPE_VirtualAlpha")},
	{SAMPLERTYPE_VirtualNormal, TEXT("SAMPLERTYPE_VirtualNormal")},
	{SAMPLERTYPE_VirtualMasks, TEXT("SAMPLERTYPE_VirtualMasks")},
	{SAMPLERTYPE_VirtualLinearColor, TEXT("SAMPLERTYPE_VirtualLinearColor")},
	{SAMPLERTYPE_VirtualLinearGrayscale, TEXT("SAMPLERTYPE_VirtualLinearGrayscale")},
	{SAMPLERTYPE_MAX, TEXT("SAMPLERTYPE_MAX")})

#define TESKU_EXPRESSION_INPUT_FIELDS \
	Struct.Property(TEXT("Expression"), &ThisStruct::Expression); \
	Struct.Property(TEXT("OutputIndex"), &ThisStruct::OutputIndex); \
	Struct.Property(TEXT("InputName"), &ThisStruct::InputName); \
	Struct.Property(TEXT("Mask"), &ThisStruct::Mask); \
	Struct.Property(TEXT("MaskR"), &ThisStruct::MaskR); \
	Struct.Property(TEXT("MaskG"), &ThisStruct::MaskG); \
	Struct.Property(TEXT("MaskB"), &ThisStruct::MaskB); \
	Struct.Property(TEXT("MaskA"), &ThisStruct::MaskA);

IMPLEMENT_STRUCT(FExpressionOutput, TEXT("/Script/Engine"),
	Struct.Property(TEXT("OutputName"), &ThisStruct::OutputName);
	Struct.Property(TEXT("Mask"), &ThisStruct::Mask);
	Struct.Property(TEXT("MaskR"), &ThisStruct::MaskR);
	Struct.Property(TEXT("MaskG"), &ThisStruct::MaskG);
	Struct.Property(TEXT("MaskB"), &ThisStruct::MaskB);
	Struct.Property(TEXT("MaskA"), &ThisStruct::MaskA);
)

IMPLEMENT_STRUCT(FExpressionInput, TEXT("/Script/Engine"), TESKU_EXPRESSION_INPUT_FIELDS)

IMPLEMENT_STRUCT(FColorMaterialInput, TEXT("/Script/Engine"),
	TESKU_EXPRESSION_INPUT_FIELDS
	Struct.Property(TEXT("UseConstant"), &ThisStruct::UseConstant);
	Struct.Property(TEXT("Constant"), &ThisStruct::Constant);
)

IMPLEMENT_STRUCT(FScalarMaterialInput, TEXT("/Script/Engine"),
	TESKU_EXPRESSION_INPUT_FIELDS
	Struct.Property(TEXT("UseConstant"), &ThisStruct::UseConstant);
	Struct.Property(TEXT("Constant"), &ThisStruct::Constant);
)

IMPLEMENT_STRUCT(FVectorMaterialInput, TEXT("/Script/Engine"),
	TESKU_EXPRESSION_INPUT_FIELDS
	Struct.Property(TEXT("UseConstant"), &ThisStruct::UseConstant);
	Struct.Property(TEXT("Constant"), &ThisStruct::Constant);
)

#undef TESKU_EXPRESSION_INPUT_FIELDS

IMPLEMENT_CLASS(UMaterialExpression,
	Class.Property(TEXT("MaterialExpressionEditorX"), &ThisClass::MaterialExpressionEditorX);
	Class.Property(TEXT("MaterialExpressionEditorY"), &ThisClass::MaterialExpressionEditorY);
	Class.Property(TEXT("Material"), &ThisClass::Material);
	Class.Property(TEXT("Desc"), &ThisClass::Desc, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionTextureBase,
	Class.Property(TEXT("Texture"), &ThisClass::Texture, CPF_Edit);
	Class.Property(TEXT("SamplerType"), &ThisClass::SamplerType, CPF_Edit);
	Class.Property(TEXT("IsDefaultMeshpaintTexture"), &ThisClass::IsDefaultMeshpaintTexture, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionTextureSample,
	Class.Property(TEXT("Coordinates"), &ThisClass::Coordinates);
	Class.Property(TEXT("TextureObject"), &ThisClass::TextureObject);
	Class.Property(TEXT("ConstCoordinate"), &ThisClass::ConstCoordinate, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionTextureSampleParameter,
	Class.Property(TEXT("ParameterName"), &ThisClass::ParameterName, CPF_Edit);
	Class.Property(TEXT("Group"), &ThisClass::Group, CPF_Edit);
	Class.Property(TEXT("SortPriority"), &ThisClass::SortPriority, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionTextureSampleParameter2D)

IMPLEMENT_CLASS(UMaterialExpressionTextureCoordinate,
	Class.Property(TEXT("CoordinateIndex"), &ThisClass::CoordinateIndex, CPF_Edit);
	Class.Property(TEXT("UTiling"), &ThisClass::UTiling, CPF_Edit);
	Class.Property(TEXT("VTiling"), &ThisClass::VTiling, CPF_Edit);
	Class.Property(TEXT("UnMirrorU"), &ThisClass::UnMirrorU, CPF_Edit);
	Class.Property(TEXT("UnMirrorV"), &ThisClass::UnMirrorV, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionConstant,
	Class.Property(TEXT("R"), &ThisClass::R, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionConstant3Vector,
	Class.Property(TEXT("Constant"), &ThisClass::Constant, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionParticleColor)

IMPLEMENT_CLASS(UMaterialExpressionMultiply,
	Class.Property(TEXT("A"), &ThisClass::A);
	Class.Property(TEXT("B"), &ThisClass::B);
	Class.Property(TEXT("ConstA"), &ThisClass::ConstA, CPF_Edit);
	Class.Property(TEXT("ConstB"), &ThisClass::ConstB, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionAdd,
	Class.Property(TEXT("A"), &ThisClass::A);
	Class.Property(TEXT("B"), &ThisClass::B);
	Class.Property(TEXT("ConstA"), &ThisClass::ConstA, CPF_Edit);
	Class.Property(TEXT("ConstB"), &ThisClass::ConstB, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionAppendVector,
	Class.Property(TEXT("A"), &ThisClass::A);
	Class.Property(TEXT("B"), &ThisClass::B);
)

IMPLEMENT_CLASS(UMaterialExpressionComponentMask,
	Class.Property(TEXT("Input"), &ThisClass::Input);
	Class.Property(TEXT("R"), &ThisClass::R, CPF_Edit);
	Class.Property(TEXT("G"), &ThisClass::G, CPF_Edit);
	Class.Property(TEXT("B"), &ThisClass::B, CPF_Edit);
	Class.Property(TEXT("A"), &ThisClass::A, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionParameter,
	Class.Property(TEXT("ParameterName"), &ThisClass::ParameterName, CPF_Edit);
	Class.Property(TEXT("Group"), &ThisClass::Group, CPF_Edit);
	Class.Property(TEXT("SortPriority"), &ThisClass::SortPriority, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionScalarParameter,
	Class.Property(TEXT("DefaultValue"), &ThisClass::DefaultValue, CPF_Edit);
	Class.Property(TEXT("SliderMin"), &ThisClass::SliderMin, CPF_Edit);
	Class.Property(TEXT("SliderMax"), &ThisClass::SliderMax, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionVectorParameter,
	Class.Property(TEXT("DefaultValue"), &ThisClass::DefaultValue, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionStaticBoolParameter,
	Class.Property(TEXT("DefaultValue"), &ThisClass::DefaultValue, CPF_Edit);
)

IMPLEMENT_CLASS(UMaterialExpressionStaticSwitchParameter,
	Class.Property(TEXT("A"), &ThisClass::A);
	Class.Property(TEXT("B"), &ThisClass::B);
)

namespace Tesku::Private::MaterialExpressions
{
	/** The channel outputs of colour nodes: the colour, then each channel, then all four. */
	void AddColorOutputs(TArray<FExpressionOutput>& Outputs, bool bWithAlpha)
	{
		// The base constructor has already added one default output. Without this reset RGB would
		// sit at index 1 and each later index would be off by one.
		Outputs.Reset();
		// After the name come Mask and then the R, G, B and A flags. The indices that links store
		// follow this order: 0 is RGB, 1 to 3 are R, G and B, 4 is A and 5 is RGBA.
		Outputs.Add(FExpressionOutput(FName(TEXT("RGB")), 1, 1, 1, 1, 0));
		Outputs.Add(FExpressionOutput(FName(TEXT("R")), 1, 1, 0, 0, 0));
		Outputs.Add(FExpressionOutput(FName(TEXT("G")), 1, 0, 1, 0, 0));
		Outputs.Add(FExpressionOutput(FName(TEXT("B")), 1, 0, 0, 1, 0));
		// The alpha outputs come last, so indices 0 to 3 mean the same with or without them. On a
		// node built without alpha, index 4 or 5 finds no output.
		if (bWithAlpha)
		{
			Outputs.Add(FExpressionOutput(FName(TEXT("A")), 1, 0, 0, 0, 1));
			Outputs.Add(FExpressionOutput(FName(TEXT("RGBA")), 1, 1, 1, 1, 1));
		}
	}

	// Shared by the two-input nodes Multiply, Add and AppendVector. An index other than 0 or 1,
	// negative ones included, gives NAME_None.
	FName ABInputName(int32 InputIndex)
	{
		if (InputIndex == 0) { return FName(TEXT("A")); }
		if (InputIndex == 1) { return FName(TEXT("B")); }
		return NAME_None;
	}
}

// Links

void FExpressionInput::Connect(int32 InOutputIndex, UMaterialExpression* InExpression)
{
	// Linking to null counts as unlinking, so callers need no separate case for it.
	if (!InExpression)
	{
		Disconnect();
		return;
	}
	// The expression and index must be set before GetConnectedOutput below, which reads both from
	// this link.
	Expression = InExpression;
	OutputIndex = InOutputIndex;
	// Flags of an earlier link are cleared first. If the new index has no output, the link still
	// holds the expression and index but carries no mask, rather than the previous node's.
	Mask = MaskR = MaskG = MaskB = MaskA = 0;
	// The flags are copied, so later changes to the node's outputs do not reach this link until it
	// is connected again. Output 2 of a Constant3Vector is G, for example, which gives Mask 1,
	// MaskG 1 and 0 in the other flags.
	if (const FExpressionOutput* Output = GetConnectedOutput())
	{
		Mask = Output->Mask;
		MaskR = Output->MaskR;
		MaskG = Output->MaskG;
		MaskB = Output->MaskB;
		MaskA = Output->MaskA;
	}
}

// Resolves the stored index against the node's present output list. Null means that nothing is
// linked or that the index lies outside the list. Otherwise the result points into the list, so do
// not hold it while outputs are added or reset.
const FExpressionOutput* FExpressionInput::GetConnectedOutput() const
{
	if (!Expression) { return nullptr; }
	const TArray<FExpressionOutput>& Outputs = Expression->GetOutputs();
	return Outputs.IsValidIndex(OutputIndex) ? &Outputs[OutputIndex] : nullptr;
}

// Nodes

UMaterialExpression::UMaterialExpression()
{
	// Gives a plain node one default output, so that index 0 resolves. Colour nodes replace it
	// through AddColorOutputs, which runs after this base constructor.
	Outputs.Add(FExpressionOutput());
	// A new identifier for each construction, so two nodes with the same settings can still be
	// told apart.
	MaterialExpressionGuid = FGuid::NewGuid();
}

// Repeats the default constructor's work, since neither delegates to the other. A change to the
// starting state belongs in both, and the same holds for the constructor pairs of the colour nodes
// below.
UMaterialExpression::UMaterialExpression(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer)
{
	Outputs.Add(FExpressionOutput());
	MaterialExpressionGuid = FGuid::NewGuid();
}

// Builds the read-only list from the non-const overload, so the two cannot disagree on which
// inputs exist or in what order.
TArray<const FExpressionInput*> UMaterialExpression::GetInputs() const
{
	TArray<const FExpressionInput*> Result;
	// The cast selects the non-const overload; without it the call would resolve to this same
	// function. It relies on that overload leaving the node unchanged.
	for (FExpressionInput* Input : const_cast<UMaterialExpression*>(this)->GetInputs()) { Result.Add(Input); }
	return Result;
}

// Builds the input list anew on each call, so a loop over several inputs does better to call
// GetInputs once. What is returned is the stored pointer, not the address of its slot, so it
// outlives the local array.
FExpressionInput* UMaterialExpression::GetInput(int32 InputIndex)
{
	TArray<FExpressionInput*> Inputs = GetInputs();
	return Inputs.IsValidIndex(InputIndex) ? Inputs[InputIndex] : nullptr;
}

// The compression setting decides first; SRGB matters only for grayscale and the default case.
// TC_Grayscale with SRGB off gives SAMPLERTYPE_LinearGrayscale, while TC_Masks gives
// SAMPLERTYPE_Masks whatever SRGB says. The unnamed bool has no effect, and the virtual, data and
// external types are not produced here.
EMaterialSamplerType UMaterialExpressionTextureBase::GetSamplerTypeForTexture(const UTexture* InTexture, bool)
{
	if (!InTexture) { return SAMPLERTYPE_Color; }
	switch (InTexture->CompressionSettings)
	{
	case TC_Normalmap: return SAMPLERTYPE_Normal;
	case TC_Grayscale: return InTexture->SRGB ? SAMPLERTYPE_Grayscale : SAMPLERTYPE_LinearGrayscale;
	case TC_Alpha: return SAMPLERTYPE_Alpha;
	case TC_Masks: return SAMPLERTYPE_Masks;
	case TC_DistanceFieldFont: return SAMPLERTYPE_DistanceFieldFont;
	// Settings without a case of their own land here, so a newly added one reads as plain colour
	// until it gets a case.
	default: return InTexture->SRGB ? SAMPLERTYPE_Color : SAMPLERTYPE_LinearColor;
	}
}

// SamplerType is stored, not worked out on reading, so it needs this call after Texture or the
// texture's settings change. Without a texture the present type stays, although
// GetSamplerTypeForTexture answers SAMPLERTYPE_Color for null.
void UMaterialExpressionTextureBase::AutoSetSampleType()
{
	if (Texture) { SamplerType = GetSamplerTypeForTexture(Texture); }
}

UMaterialExpressionTextureSample::UMaterialExpressionTextureSample()
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

UMaterialExpressionTextureSample::UMaterialExpressionTextureSample(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionTextureBase(ObjectInitializer)
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

FName UMaterialExpressionTextureSample::GetInputName(int32 InputIndex) const
{
	// These names equal the property names the two links are registered under.
	if (InputIndex == 0) { return FName(TEXT("Coordinates")); }
	if (InputIndex == 1) { return FName(TEXT("TextureObject")); }
	return NAME_None;
}

// Has four outputs and no alpha. A link that used output 4 or 5 of a vector parameter finds
// nothing here under the same index.
UMaterialExpressionConstant3Vector::UMaterialExpressionConstant3Vector()
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, false);
}

UMaterialExpressionConstant3Vector::UMaterialExpressionConstant3Vector(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer)
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, false);
}

UMaterialExpressionParticleColor::UMaterialExpressionParticleColor()
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

UMaterialExpressionParticleColor::UMaterialExpressionParticleColor(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer)
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

// Has the same six outputs as a texture sample, so a link can move between the two and keep its
// index and mask.
UMaterialExpressionVectorParameter::UMaterialExpressionVectorParameter()
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

UMaterialExpressionVectorParameter::UMaterialExpressionVectorParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionParameter(ObjectInitializer)
{
	Tesku::Private::MaterialExpressions::AddColorOutputs(Outputs, true);
}

FName UMaterialExpressionMultiply::GetInputName(int32 InputIndex) const { return Tesku::Private::MaterialExpressions::ABInputName(InputIndex); }
FName UMaterialExpressionAdd::GetInputName(int32 InputIndex) const { return Tesku::Private::MaterialExpressions::ABInputName(InputIndex); }
FName UMaterialExpressionAppendVector::GetInputName(int32 InputIndex) const { return Tesku::Private::MaterialExpressions::ABInputName(InputIndex); }

FName UMaterialExpressionStaticSwitchParameter::GetInputName(int32 InputIndex) const
{
	// The input names differ from the registered properties, which are A and B, so code that looks
	// a link up by property name cannot use these strings.
	if (InputIndex == 0) { return FName(TEXT("True")); }
	if (InputIndex == 1) { return FName(TEXT("False")); }
	return NAME_None;
}
