/*
 * Computes what a material property gives at a set of texture coordinates by walking the
 * expression graph on the CPU. PropertyColumn finds the property's input, Read follows a link and
 * applies its mask, and EvaluateNode works out each node for a whole chunk of coordinates, reading
 * its inputs through Read again. The coordinates, the stack of open nodes, the failure flag and
 * the hash are members shared along the walk. Fingerprint runs the same walk with hashing switched
 * on. FactorOutUniform changes what later calls return, so it belongs before the Evaluate,
 * Fingerprint and GetPlainTexture calls that are to leave the factor out.
 */
#include "Materials/MaterialEvaluator.h"

#include "Engine/Texture.h"
#include "ImageCore.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionAdd.h"
#include "Materials/MaterialExpressionAppendVector.h"
#include "Materials/MaterialExpressionComponentMask.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureCoordinate.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInterface.h"
#include "Templates/Casts.h"

#include <cstring>

namespace UE::Engine::Private
{
	/** A value of the graph over the chunk: up to four channels, one entry when it does not vary. */
	struct FMaterialEvaluator::FColumn
	{
		/** Channels, 1 to 4; a scalar stands for every channel. */
		int32 Num = 1;
		// Holds either one entry or one per coordinate in ChunkUVs. Code that combines columns
		// relies on this: lengths differ just when one side is uniform.
		TArray<FLinearColor> V;

		// Num says how many channels of Value count; At and All ignore the rest, except that a
		// scalar's red stands for all of them.
		static FColumn Uniform(const FLinearColor& Value, int32 Num)
		{
			FColumn Column;
			Column.Num = Num;
			Column.V.Add(Value);
			return Column;
		}
		static FColumn Scalar(float Value) { return Uniform(FLinearColor(Value, 0.0f, 0.0f, 0.0f), 1); }

		// Tells by length, not by comparing entries: a column of equal values still counts as
		// varying, and in a chunk of one coordinate everything counts as uniform.
		bool IsUniform() const { return V.Num() == 1; }
		/** Channel I at entry Index, a scalar standing for every channel and missing channels 0. */
		float At(int32 Index, int32 I) const
		{
			const FLinearColor& Value = V[V.Num() == 1 ? 0 : Index];
			// For the two-channel entry (0.2, 0.7), channel 1 gives 0.7 and channel 2 gives 0; for
			// the scalar 0.2, each channel gives 0.2.
			return Num == 1 ? Value.R : (I < Num ? Value.Component(I) : 0.0f);
		}
		/** Every channel of entry Index at once, as At gives them one by one. */
		FLinearColor All(int32 Index) const
		{
			const FLinearColor& Value = V[V.Num() == 1 ? 0 : Index];
			switch (Num)
			{
			case 1: return FLinearColor(Value.R, Value.R, Value.R, Value.R);
			case 2: return FLinearColor(Value.R, Value.G, 0.0f, 0.0f);
			case 3: return FLinearColor(Value.R, Value.G, Value.B, 0.0f);
			default: return Value;
			}
		}
	};

	/** A texture's mip 0 as the evaluator samples it: 8-bit texels read in place, other formats as linear colours. */
	struct FMaterialEvaluator::FTexturePixels
	{
		// Stays 0 when the texture could not be read, which is what Sample and GetPlainTexture
		// test before touching a texel.
		int32 SizeX = 0;
		int32 SizeY = 0;
		/** BGRA8 or G8 texels of the source, decoded from sRGB when bSRGB. */
		const uint8* Bytes = nullptr;
		// 4 for BGRA8 and 1 for G8; 0 when the texels are in Linear.
		int32 BytesPerTexel = 0;
		bool bSRGB = false;
		// Row by row, SizeX * SizeY entries; empty when Bytes is used.
		TArray<FLinearColor> Linear;

		// X and Y must already lie inside the texture; Sample wraps and clamps them first. Linear
		// is looked at before Bytes and needs no decoding.
		FLinearColor Texel(int64 X, int64 Y) const
		{
			// Y is 64-bit, so the product does not overflow for very large textures.
			const int64 Index = Y * SizeX + X;
			if (!Linear.IsEmpty()) { return Linear[Index]; }
			// The same values as FLinearColor::FromSRGBColor and FColor::ReinterpretAsLinear, read in place.
			const float* Decode = bSRGB ? FLinearColor::sRGBToLinearTable : UnitBytes;
			if (BytesPerTexel == 1)
			{
				const float Grey = Decode[Bytes[Index]];
				return FLinearColor(Grey, Grey, Grey, 1.0f);
			}
			if (BytesPerTexel == 4)
			{
				const uint8* P = Bytes + Index * 4;
				// Bytes are stored blue, green, red, alpha, so red is P[2]. Alpha is not sRGB
				// encoded and is divided by 255 whatever bSRGB says: bytes 0, 0, 255, 128 give red
				// 1 and alpha of about 0.502.
				return FLinearColor(Decode[P[2]], Decode[P[1]], Decode[P[0]], P[3] / 255.0f);
			}
			return FLinearColor(Decode[0], Decode[0], Decode[0], 1.0f);
		}

		/** Each byte over 255, as a raw texel reads. */
		static const float* const UnitBytes;
	};

	namespace MaterialEvaluatorPrivate
	{
		// A function-local static is built on first call, so the table exists before UnitBytes
		// takes its address during static initialization. It is never changed afterwards, so that
		// address stays good.
		const TArray<float>& MakeUnitBytes()
		{
			static const TArray<float> Table = []
			{
				TArray<float> Made;
				for (int32 Byte = 0; Byte < 256; ++Byte) { Made.Add(Byte / 255.0f); }
				return Made;
			}();
			return Table;
		}

		/** Coordinates evaluated together: large enough to spread the walk of the graph, small enough to stay in cache. */
		constexpr int32 ChunkSize = 1024;

		// The value of a property with neither a link nor a constant of its own. For properties
		// that are not colours just red is used, because PropertyColumn makes a one-channel column
		// of it.
		FLinearColor DefaultOf(EMaterialProperty Property)
		{
			switch (Property)
			{
			case MP_Specular:
			case MP_Roughness: return FLinearColor(0.5f, 0.5f, 0.5f, 1.0f);
			case MP_AmbientOcclusion:
			case MP_Opacity:
			case MP_OpacityMask: return FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
			default: return FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
			}
		}

		// Decides the shape of results: these properties give red, green and blue, while the
		// others, normals included, give their first channel repeated.
		bool IsColourProperty(EMaterialProperty Property)
		{
			return Property == MP_BaseColor || Property == MP_EmissiveColor || Property == MP_SubsurfaceColor;
		}
	}

	// Points into the table made above, so Texel can choose between two plain arrays with one
	// test.
	const float* const FMaterialEvaluator::FTexturePixels::UnitBytes = MaterialEvaluatorPrivate::MakeUnitBytes().GetData();

	// Base supplies the graph, while Material is asked for parameter values, so an instance's
	// overrides count. Both are null without a material; the walk starts from an input of Base, so
	// Material is not used in that case.
	FMaterialEvaluator::FMaterialEvaluator(const UMaterialInterface* InMaterial)
		: Material(InMaterial), Base(InMaterial ? InMaterial->GetMaterial() : nullptr)
	{
	}

	// Defined here, where FTexturePixels is complete, because destroying the unique pointers in
	// TextureCache needs the full type.
	FMaterialEvaluator::~FMaterialEvaluator() = default;

	// Does nothing unless Fingerprint is running, so nodes can call it unconditionally. The
	// previous hash feeds into each step, which makes the order of the values matter as well as
	// the values.
	void FMaterialEvaluator::Mix(uint64 Value)
	{
		if (!bHashing) { return; }
		Hash ^= Value + 0x9e3779b97f4a7c15ull + (Hash << 6) + (Hash >> 2);
		Hash *= 0x100000001b3ull;
	}

	void FMaterialEvaluator::MixFloat(float Value)
	{
		uint32 Bits = 0;
		// The bit pattern is hashed, not the number converted to an integer, which would turn 0.25
		// and 0.5 both into 0. Copying the bytes avoids reading a float through a pointer of
		// another type.
		std::memcpy(&Bits, &Value, sizeof(Bits));
		Mix(Bits);
	}

	// Settles what an input without a link is worth and leaves the rest to Read. The order is the
	// property's default, then the input's own constant if it is in use, then the linked node.
	FMaterialEvaluator::FColumn FMaterialEvaluator::PropertyColumn(EMaterialProperty Property)
	{
		using namespace MaterialEvaluatorPrivate;
		const int32 Channels = IsColourProperty(Property) ? 3 : 1;
		FColumn Fallback = FColumn::Uniform(DefaultOf(Property), Channels);
		const FExpressionInput* Input = Base ? Base->GetExpressionInputForProperty(Property) : nullptr;
		if (!Input) { return Fallback; }
		// An input that is not connected may carry its own constant.
		if (!Input->Expression)
		{
			const auto Colour = [&Fallback](const FColorMaterialInput& In) { if (In.UseConstant) { Fallback = FColumn::Uniform(FLinearColor(In.Constant), 3); } };
			const auto Scalar = [&Fallback](const FScalarMaterialInput& In) { if (In.UseConstant) { Fallback = FColumn::Scalar(In.Constant); } };
			switch (Property)
			{
			case MP_BaseColor: Colour(Base->BaseColor); break;
			case MP_EmissiveColor: Colour(Base->EmissiveColor); break;
			case MP_Metallic: Scalar(Base->Metallic); break;
			case MP_Specular: Scalar(Base->Specular); break;
			case MP_Roughness: Scalar(Base->Roughness); break;
			case MP_Opacity: Scalar(Base->Opacity); break;
			case MP_OpacityMask: Scalar(Base->OpacityMask); break;
			case MP_AmbientOcclusion: Scalar(Base->AmbientOcclusion); break;
			default: break;
			}
			// With no link there is no node to add anything to the hash, so the constant is mixed
			// in here; otherwise changing it would leave the fingerprint as it was.
			for (int32 I = 0; I < 3; ++I) { MixFloat(Fallback.At(0, I)); }
		}
		return Read(*Input, Fallback);
	}

	// Returns one value per coordinate, or a single one when the property does not vary, so the
	// caller has to check the count. Without coordinates it evaluates the centre of the texture.
	// Colours come back with alpha 1, other properties as their first channel in red, green and
	// blue. Parts of the graph that cannot be evaluated count as 0 and set bFailed, which this
	// call does not clear.
	FMaterialValues FMaterialEvaluator::Evaluate(EMaterialProperty Property, TConstArrayView<FVector2f> UVs)
	{
		using namespace MaterialEvaluatorPrivate;
		FMaterialValues Out;
		const FVector2f Centre(0.5f, 0.5f);
		const TConstArrayView<FVector2f> All = UVs.IsEmpty() ? TConstArrayView<FVector2f>(&Centre, 1) : UVs;
		const bool bColour = IsColourProperty(Property);
		Out.Values.Reserve(All.Num());
		for (int32 Start = 0; Start < All.Num(); Start += ChunkSize)
		{
			// 3000 coordinates make chunks of 1024, 1024 and 952.
			ChunkUVs = All.Slice(Start, FMath::Min(ChunkSize, All.Num() - Start));
			const FColumn Column = PropertyColumn(Property);
			const int32 Count = Column.IsUniform() ? 1 : ChunkUVs.Num();
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const FLinearColor Value = Column.All(Index);
				Out.Values.Add(bColour ? FLinearColor(Value.R, Value.G, Value.B, 1.0f) : FLinearColor(Value.R, Value.R, Value.R, 1.0f));
			}
			// The graph's shape is the same for every chunk: a value that does not vary in one does not vary at all.
			if (Column.IsUniform()) { break; }
		}
		// The view may point at Centre, a local, or at the caller's array, so it must not outlive
		// the call.
		ChunkUVs = TConstArrayView<FVector2f>();
		return Out;
	}

	// Hashes what decides the property's value: its nodes, links, parameter values and textures.
	// Object addresses are part of it, so the result can be compared within one run of the program
	// but not stored for another. The walk also loads the textures it meets into the cache.
	uint64 FMaterialEvaluator::Fingerprint(EMaterialProperty Property)
	{
		const FVector2f Centre(0.5f, 0.5f);
		Hash = 0xcbf29ce484222325ull;
		// Hashing has to be on before the first Mix, and off again at the end so that ordinary
		// evaluation leaves Hash alone.
		bHashing = true;
		Mix((uint64)Property);
		MixPointer(Base);
		ChunkUVs = TConstArrayView<FVector2f>(&Centre, 1);
		// The value is dropped; the call is made for what the nodes mix into Hash on the way.
		PropertyColumn(Property);
		ChunkUVs = TConstArrayView<FVector2f>();
		bHashing = false;
		return Hash;
	}

	// When the property is a product of one side that varies and one that does not, hands the
	// constant side to the caller and makes later walks return the other side alone. For a texture
	// times 0.5 it gives (0.5, 0.5, 0.5, 1), and Evaluate then gives the plain texture. Use
	// OutFactor just when the result is true, since it may be written before a refusal.
	bool FMaterialEvaluator::FactorOutUniform(EMaterialProperty Property, FLinearColor& OutFactor)
	{
		using namespace MaterialEvaluatorPrivate;
		const FExpressionInput* Input = Base ? Base->GetExpressionInputForProperty(Property) : nullptr;
		const UMaterialExpressionMultiply* Multiply = Input && !Input->Mask ? Cast<UMaterialExpressionMultiply>(Input->Expression) : nullptr;
		// One multiply can be factored out per evaluator; once that is done, further calls return
		// false.
		if (!Multiply || Factored) { return false; }
		// Two coordinates far apart tell a side that varies from one that does not.
		const FVector2f Probe[2] = {FVector2f(0.13f, 0.29f), FVector2f(0.71f, 0.83f)};
		// With a single coordinate each column would have one entry and count as uniform, so two
		// are the least that can show a difference.
		ChunkUVs = TConstArrayView<FVector2f>(Probe, 2);
		const bool bWasFailed = bFailed;
		const FColumn A = Read(Multiply->A, FColumn::Scalar(Multiply->ConstA));
		const FColumn B = Read(Multiply->B, FColumn::Scalar(Multiply->ConstB));
		ChunkUVs = TConstArrayView<FVector2f>();
		// Exactly one side must be uniform. If both are, the whole product is constant; if both
		// vary, there is no constant to take out.
		if (bFailed != bWasFailed || A.IsUniform() == B.IsUniform()) { return false; }
		const FLinearColor Factor = (A.IsUniform() ? A : B).All(0);
		OutFactor = IsColourProperty(Property) ? FLinearColor(Factor.R, Factor.G, Factor.B, 1.0f) : FLinearColor(Factor.R, Factor.R, Factor.R, 1.0f);
		// A factor past 1 or below 0 would not give what the whole value, clamped, gives.
		for (int32 I = 0; I < 3; ++I)
		{
			// Written as a negated range test so that NaN, for which both comparisons are false,
			// is refused too.
			if (!(OutFactor.Component(I) >= 0.0f && OutFactor.Component(I) <= 1.0f)) { return false; }
		}
		Factored = Multiply;
		// Names the side that is still to be read, not the one taken out: 0 for A, 1 for B. From
		// here on, any walk that reaches this multiply gets that side alone.
		FactoredSide = A.IsUniform() ? 1 : 0;
		return true;
	}

	// Returns the texture's own BGRA8 texels when a colour property is nothing more than an sRGB
	// texture read at the incoming coordinates, so the caller can use them without evaluating. The
	// memory is not the caller's to free. In all other cases the result is null and OutSize is
	// untouched.
	const uint8* FMaterialEvaluator::GetPlainTexture(EMaterialProperty Property, FIntPoint& OutSize)
	{
		using namespace MaterialEvaluatorPrivate;
		// Masks that keep red, green and blue keep them in their places.
		const auto KeepsColour = [](int32 Mask, int32 R, int32 G, int32 B) { return !Mask || (R && G && B); };
		const FExpressionInput* Input = Base && IsColourProperty(Property) ? Base->GetExpressionInputForProperty(Property) : nullptr;
		if (Input && !Input->Mask && Input->Expression && Input->Expression == Factored)
		{
			const UMaterialExpressionMultiply* Multiply = Cast<UMaterialExpressionMultiply>(Factored);
			// After FactorOutUniform the multiply no longer counts, so the test goes on from the
			// link on its remaining side.
			Input = FactoredSide == 0 ? &Multiply->A : &Multiply->B;
		}
		const UMaterialExpressionTextureSample* Sampler =
			Input && KeepsColour(Input->Mask, Input->MaskR, Input->MaskG, Input->MaskB) ? Cast<UMaterialExpressionTextureSample>(Input->Expression) : nullptr;
		// Linked coordinates may tile or shift the texture, so the texels would no longer match
		// the incoming coordinates one to one.
		if (!Sampler || Sampler->Coordinates.Expression || !Sampler->GetOutputs().IsValidIndex(Input->OutputIndex)) { return nullptr; }
		const FExpressionOutput& Output = Sampler->GetOutputs()[Input->OutputIndex];
		// An output that keeps alpha alone, for example, has a mask without red, green and blue
		// and is refused.
		if (!KeepsColour(Output.Mask, Output.MaskR, Output.MaskG, Output.MaskB)) { return nullptr; }
		const UTexture* Texture = SampledTexture(*Sampler);
		const FTexturePixels* Texels = Texture ? Pixels(Texture) : nullptr;
		if (!Texels || !Texels->bSRGB || Texels->BytesPerTexel != 4 || !Texels->Bytes || Texels->SizeX <= 0) { return nullptr; }
		OutSize = FIntPoint(Texels->SizeX, Texels->SizeY);
		return Texels->Bytes;
	}

	const UTexture* FMaterialEvaluator::SampledTexture(const UMaterialExpressionTextureSample& Sampler) const
	{
		UTexture* Texture = Sampler.Texture;
		// The lookup overwrites Texture just when it succeeds, so the node's own texture stands
		// when the material does not know the parameter.
		if (Sampler.HasAParameterName()) { Material->GetTextureParameterValue(FMaterialParameterInfo(Sampler.GetParameterName()), Texture); }
		return Texture;
	}

	// Follows one link. An unlinked input gives the fallback and adds nothing to the hash, so
	// callers whose fallback is a setting mix it in themselves.
	FMaterialEvaluator::FColumn FMaterialEvaluator::Read(const FExpressionInput& Input, const FColumn& Fallback)
	{
		if (!Input.Expression) { return Fallback; }
		Mix((uint64)Input.OutputIndex);
		// Packs the mask into bits, the shifts binding tighter than the ors: a mask keeping red
		// and green gives 1 | 2 | 4 = 7.
		Mix((uint64)(Input.Mask | Input.MaskR << 1 | Input.MaskG << 2 | Input.MaskB << 3 | Input.MaskA << 4));
		FColumn Whole = Evaluate(Input.Expression, Input.OutputIndex);
		if (!Input.Mask) { return Whole; }
		return PickChannels(Whole, Input.MaskR, Input.MaskG, Input.MaskB, Input.MaskA);
	}

	// Moves the kept channels to the front and counts them: (0.1, 0.2, 0.3, 0.4) with green and
	// alpha kept becomes the two-channel (0.2, 0.4).
	FMaterialEvaluator::FColumn FMaterialEvaluator::PickChannels(const FColumn& In, int32 R, int32 G, int32 B, int32 A)
	{
		const int32 Channels[4] = {R, G, B, A};
		FColumn Out;
		Out.Num = 0;
		int32 Picked[4];
		for (int32 I = 0; I < 4; ++I)
		{
			if (Channels[I]) { Picked[Out.Num++] = I; }
		}
		// A mask that keeps no channel reads as 0.
		if (Out.Num == 0) { return FColumn::Scalar(0.0f); }
		// One entry out for each entry in, so a uniform column stays uniform.
		Out.V.SetNumUninitialized(In.V.Num());
		for (int32 Index = 0; Index < In.V.Num(); ++Index)
		{
			// Reading through All lets a scalar answer for whichever channel is picked, while a
			// channel that a wider value lacks gives 0.
			const FLinearColor Whole = In.All(Index);
			FLinearColor Value(0.0f, 0.0f, 0.0f, 0.0f);
			for (int32 I = 0; I < Out.Num; ++I) { Value.Component(I) = Whole.Component(Picked[I]); }
			Out.V[Index] = Value;
		}
		return Out;
	}

	// Guards the recursion. Stack holds the nodes being evaluated right now, so finding a node
	// there means it depends on itself. A node shared by two branches is no loop: it has been
	// popped before the second branch reaches it, and is simply evaluated again.
	FMaterialEvaluator::FColumn FMaterialEvaluator::Evaluate(const UMaterialExpression* Expression, int32 OutputIndex)
	{
		// A loop in the graph has no value.
		if (Stack.Contains(Expression) || Stack.Num() > 256)
		{
			bFailed = true;
			Mix(0xdeadull);
			return FColumn::Scalar(0.0f);
		}
		MixPointer(Expression);
		Stack.Push(Expression);
		FColumn Value = EvaluateNode(Expression, OutputIndex);
		Stack.Pop();
		return Value;
	}

	// Reads a texture on first use and keeps the result, failures included, so an unreadable
	// texture is not tried again and a source changed later is not noticed by this evaluator.
	// Texture must not be null.
	const FMaterialEvaluator::FTexturePixels* FMaterialEvaluator::Pixels(const UTexture* Texture)
	{
		if (const TUniquePtr<FTexturePixels>* Found = TextureCache.Find(Texture)) { return Found->Get(); }
		TUniquePtr<FTexturePixels> Made = MakeUnique<FTexturePixels>();
		const FTextureSource& Source = Texture->Source;
		// Multiplied in 64 bits: 65536 by 65536 would not fit in 32.
		const int64 Texels = (int64)Source.GetSizeX() * Source.GetSizeY();
		if (Texels > 0 && Source.IsValid())
		{
			Made->SizeX = Source.GetSizeX();
			Made->SizeY = Source.GetSizeY();
			Made->bSRGB = Texture->SRGB;
			const ETextureSourceFormat Format = Source.GetFormat();
			// The byte count is checked before reading in place, because Texel indexes without a
			// bounds test. A mip that is too short goes through the conversion below instead.
			if ((Format == TSF_BGRA8 || Format == TSF_G8) && Source.CalcMipSize(0) >= Texels * (Format == TSF_BGRA8 ? 4 : 1))
			{
				Made->Bytes = Source.LockMipReadOnly(0);
				Made->BytesPerTexel = Format == TSF_BGRA8 ? 4 : 1;
			}
			else
			{
				// Wider formats hold linear values; they are read once as linear colours.
				FImage Image;
				FImage Converted;
				if (Source.GetMipImage(Image, 0))
				{
					Image.CopyTo(Converted, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
					const TArrayView<const FLinearColor> Colours = Converted.AsRGBA32F();
					if ((int64)Colours.Num() >= Texels) { Made->Linear = TArray<FLinearColor>(Colours.GetData(), (int32)Texels); }
				}
			}
			// Neither way gave texels, so the size goes back to 0, the mark of an unreadable
			// texture.
			if (!Made->Bytes && Made->Linear.IsEmpty()) { Made->SizeX = Made->SizeY = 0; }
		}
		if (Made->SizeX > 0)
		{
			// Width and height are tracked apart: textures of 512 by 64 and 128 by 256 give 512 by
			// 256. Unreadable textures do not count.
			LargestSampled.X = FMath::Max(LargestSampled.X, Made->SizeX);
			LargestSampled.Y = FMath::Max(LargestSampled.Y, Made->SizeY);
		}
		// The pointer leads to the object owned by the unique pointer, so it stays valid when the
		// map grows and moves its entries.
		return TextureCache.Add(Texture, MoveTemp(Made)).Get();
	}

	FMaterialEvaluator::FColumn FMaterialEvaluator::Sample(const UTexture* Texture, const FColumn& Coordinates)
	{
		MixPointer(Texture);
		const FTexturePixels* Texels = Texture ? Pixels(Texture) : nullptr;
		if (Texture)
		{
			// The address alone would not show that the texture's content was replaced, so the
			// source's id and the sRGB flag are hashed as well.
			const FGuid Id = Texture->Source.GetId();
			Mix(((uint64)Id.A << 32) | Id.B);
			Mix(((uint64)Id.C << 32) | Id.D);
			Mix((uint64)Texture->SRGB);
		}
		// A missing or unreadable texture reads as 0 in all four channels and does not set
		// bFailed.
		if (!Texels || Texels->SizeX <= 0) { return FColumn::Uniform(FLinearColor(0, 0, 0, 0), 4); }
		FColumn Out;
		Out.Num = 4;
		Out.V.SetNumUninitialized(Coordinates.V.Num());
		for (int32 Index = 0; Index < Coordinates.V.Num(); ++Index)
		{
			// Nearest texel, the texture repeating as the sampler's wrap mode does.
			const double U = Coordinates.At(Index, 0);
			const double V = Coordinates.At(Index, 1);
			// Taking the floor away wraps negative coordinates too: -0.25 gives 0.75, which is
			// texel 3 in a texture 4 wide, and 1.25 gives 0.25, texel 1.
			const double FracU = U - FMath::FloorToDouble(U);
			const double FracV = V - FMath::FloorToDouble(V);
			// A tiny negative coordinate can round to a fraction of exactly 1, which would land
			// one past the last texel; the clamp catches that.
			const int64 X = FMath::Clamp<int64>((int64)(FracU * Texels->SizeX), 0, Texels->SizeX - 1);
			const int64 Y = FMath::Clamp<int64>((int64)(FracV * Texels->SizeY), 0, Texels->SizeY - 1);
			Out.V[Index] = Texels->Texel(X, Y);
		}
		return Out;
	}

	// Tries the known node classes in turn. A branch mixes in each setting that affects its value,
	// fetches its inputs through Read and returns one column. A new branch has to do the same: a
	// setting that is not mixed in would let two different results share a fingerprint.
	FMaterialEvaluator::FColumn FMaterialEvaluator::EvaluateNode(const UMaterialExpression* Expression, int32 OutputIndex)
	{
		const auto Combine = [](const FColumn& A, const FColumn& B, bool bMultiply)
		{
			FColumn Out;
			// The wider side decides: the scalar 2 times (0.1, 0.2, 0.3) is the three-channel
			// (0.2, 0.4, 0.6).
			Out.Num = FMath::Max(A.Num, B.Num);
			const int32 Count = A.IsUniform() && B.IsUniform() ? 1 : FMath::Max(A.V.Num(), B.V.Num());
			Out.V.SetNumUninitialized(Count);
			// The channels past the result's count are 0.
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const FLinearColor X = A.All(Index);
				const FLinearColor Y = B.All(Index);
				FLinearColor Value = bMultiply ? X * Y : X + Y;
				// All spreads a scalar over four channels, so 2 added to a three-channel value
				// leaves 2 in the fourth; it is cleared because the result has no such channel.
				for (int32 I = Out.Num; I < 4; ++I) { Value.Component(I) = 0.0f; }
				Out.V[Index] = Value;
			}
			return Out;
		};
		if (const UMaterialExpressionTextureSample* Sampler = Cast<UMaterialExpressionTextureSample>(Expression))
		{
			const UTexture* Texture = SampledTexture(*Sampler);
			FColumn Coordinates;
			// Unlinked coordinates mean the incoming ones, so the chunk itself becomes a
			// two-channel column below.
			if (Sampler->Coordinates.Expression) { Coordinates = Read(Sampler->Coordinates, FColumn::Scalar(0.0f)); }
			else
			{
				Coordinates.Num = 2;
				Coordinates.V.SetNumUninitialized(ChunkUVs.Num());
				for (int32 Index = 0; Index < ChunkUVs.Num(); ++Index) { Coordinates.V[Index] = FLinearColor(ChunkUVs[Index].X, ChunkUVs[Index].Y, 0.0f, 0.0f); }
			}
			FColumn Texel = Sample(Texture, Coordinates);
			const FExpressionOutput* Output = Expression->GetOutputs().IsValidIndex(OutputIndex) ? &Expression->GetOutputs()[OutputIndex] : nullptr;
			// An output without a mask, or an index the node does not have, gives the whole
			// four-channel texel.
			if (!Output || !Output->Mask) { return Texel; }
			Mix((uint64)(Output->MaskR | Output->MaskG << 1 | Output->MaskB << 2 | Output->MaskA << 3));
			return PickChannels(Texel, Output->MaskR, Output->MaskG, Output->MaskB, Output->MaskA);
		}
		if (const UMaterialExpressionStaticSwitchParameter* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(Expression))
		{
			bool bOn = Switch->DefaultValue;
			FGuid Guid;
			Material->GetStaticSwitchParameterValue(FMaterialParameterInfo(Switch->GetParameterName()), bOn, Guid);
			Mix((uint64)bOn);
			// Just the chosen side is walked, so a loop or an unknown node on the other side does
			// no harm and does not affect the fingerprint.
			return Read(bOn ? Switch->A : Switch->B, FColumn::Scalar(0.0f));
		}
		if (const UMaterialExpressionScalarParameter* Scalar = Cast<UMaterialExpressionScalarParameter>(Expression))
		{
			// The node's default stands when the material has no value for the name.
			float Value = Scalar->DefaultValue;
			Material->GetScalarParameterValue(FMaterialParameterInfo(Scalar->GetParameterName()), Value);
			MixFloat(Value);
			return FColumn::Scalar(Value);
		}
		if (const UMaterialExpressionVectorParameter* Vector = Cast<UMaterialExpressionVectorParameter>(Expression))
		{
			FLinearColor Value = Vector->DefaultValue;
			Material->GetVectorParameterValue(FMaterialParameterInfo(Vector->GetParameterName()), Value);
			for (int32 I = 0; I < 4; ++I) { MixFloat(Value.Component(I)); }
			return FColumn::Uniform(Value, 4);
		}
		if (const UMaterialExpressionConstant* Constant = Cast<UMaterialExpressionConstant>(Expression))
		{
			MixFloat(Constant->R);
			return FColumn::Scalar(Constant->R);
		}
		if (const UMaterialExpressionConstant3Vector* Constant3 = Cast<UMaterialExpressionConstant3Vector>(Expression))
		{
			for (int32 I = 0; I < 3; ++I) { MixFloat(Constant3->Constant.Component(I)); }
			return FColumn::Uniform(Constant3->Constant, 3);
		}
		if (const UMaterialExpressionMultiply* Multiply = Cast<UMaterialExpressionMultiply>(Expression))
		{
			if (Multiply == Factored)
			{
				// Mixing in the side keeps the fingerprint of the factored graph apart from that
				// of the whole product.
				Mix(0xfac7ull + FactoredSide);
				return FactoredSide == 0 ? Read(Multiply->A, FColumn::Scalar(Multiply->ConstA)) : Read(Multiply->B, FColumn::Scalar(Multiply->ConstB));
			}
			// The constants are mixed in even when a link takes their place, because Read hashes
			// nothing for an unlinked side.
			MixFloat(Multiply->ConstA);
			MixFloat(Multiply->ConstB);
			return Combine(Read(Multiply->A, FColumn::Scalar(Multiply->ConstA)), Read(Multiply->B, FColumn::Scalar(Multiply->ConstB)), true);
		}
		if (const UMaterialExpressionAdd* Add = Cast<UMaterialExpressionAdd>(Expression))
		{
			MixFloat(Add->ConstA);
			MixFloat(Add->ConstB);
			return Combine(Read(Add->A, FColumn::Scalar(Add->ConstA)), Read(Add->B, FColumn::Scalar(Add->ConstB)), false);
		}
		// Puts the channels of B after those of A: (0.1, 0.2) and the scalar 0.5 give the
		// three-channel (0.1, 0.2, 0.5). An unlinked side still takes up one channel, with 0.
		if (const UMaterialExpressionAppendVector* Append = Cast<UMaterialExpressionAppendVector>(Expression))
		{
			const FColumn A = Read(Append->A, FColumn::Scalar(0.0f));
			const FColumn B = Read(Append->B, FColumn::Scalar(0.0f));
			FColumn Out;
			// Three channels and two would make five; the last one is dropped.
			Out.Num = FMath::Min(A.Num + B.Num, 4);
			const int32 Count = A.IsUniform() && B.IsUniform() ? 1 : FMath::Max(A.V.Num(), B.V.Num());
			Out.V.SetNumUninitialized(Count);
			for (int32 Index = 0; Index < Count; ++Index)
			{
				FLinearColor Value(0.0f, 0.0f, 0.0f, 0.0f);
				// Reads the entry directly and not through All, because here a scalar fills one
				// place instead of standing for every channel.
				for (int32 I = 0; I < A.Num; ++I) { Value.Component(I) = A.V[A.IsUniform() ? 0 : Index].Component(I); }
				for (int32 I = 0; I < B.Num && A.Num + I < 4; ++I) { Value.Component(A.Num + I) = B.V[B.IsUniform() ? 0 : Index].Component(I); }
				Out.V[Index] = Value;
			}
			return Out;
		}
		if (const UMaterialExpressionComponentMask* Mask = Cast<UMaterialExpressionComponentMask>(Expression))
		{
			Mix((uint64)(Mask->R | Mask->G << 1 | Mask->B << 2 | Mask->A << 3));
			return PickChannels(Read(Mask->Input, FColumn::Scalar(0.0f)), Mask->R, Mask->G, Mask->B, Mask->A);
		}
		if (const UMaterialExpressionTextureCoordinate* Coordinate = Cast<UMaterialExpressionTextureCoordinate>(Expression))
		{
			MixFloat(Coordinate->UTiling);
			MixFloat(Coordinate->VTiling);
			FColumn Out;
			Out.Num = 2;
			Out.V.SetNumUninitialized(ChunkUVs.Num());
			for (int32 Index = 0; Index < ChunkUVs.Num(); ++Index)
			{
				// Not wrapped here: 0.6 with a tiling of 2 gives 1.2, which Sample later brings
				// back to 0.2, while other nodes see the full 1.2.
				Out.V[Index] = FLinearColor(ChunkUVs[Index].X * Coordinate->UTiling, ChunkUVs[Index].Y * Coordinate->VTiling, 0.0f, 0.0f);
			}
			return Out;
		}
		// A node this evaluator does not know has no value it could honestly give.
		bFailed = true;
		// Hashed as well, so that a graph stopped here is told apart from one where the node gives
		// a real 0.
		Mix(0xbadull);
		return FColumn::Scalar(0.0f);
	}
}
