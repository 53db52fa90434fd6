#include "Testing/MaterialEvaluationTesting.h"

#include "Engine/Texture.h"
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

namespace Tesku::Private::MaterialEvaluation
{
	/** A value of the graph: up to four channels. */
	struct FValue
	{
		float C[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		int32 Num = 1;

		static FValue Scalar(float X) { FValue V; V.C[0] = X; return V; }
		static FValue Colour(const FLinearColor& Colour, int32 Num)
		{
			FValue V;
			V.C[0] = Colour.R; V.C[1] = Colour.G; V.C[2] = Colour.B; V.C[3] = Colour.A;
			V.Num = Num;
			return V;
		}
		/** Channel I, a scalar standing for every channel. */
		float At(int32 I) const { return Num == 1 ? C[0] : (I < Num ? C[I] : 0.0f); }
	};

	class FEvaluator
	{
	public:
		FEvaluator(const UMaterialInterface* InMaterial, const FVector2D& InUV) : Material(InMaterial), UV(InUV) {}

		bool bFailed = false;

		/** The input's value with its channel mask applied; Fallback when nothing is connected. */
		FValue Read(const FExpressionInput& Input, const FValue& Fallback)
		{
			if (!Input.Expression) { return Fallback; }
			const FValue Whole = Evaluate(Input.Expression, Input.OutputIndex);
			if (!Input.Mask) { return Whole; }
			FValue Masked;
			Masked.Num = 0;
			const int32 Channels[4] = {Input.MaskR, Input.MaskG, Input.MaskB, Input.MaskA};
			for (int32 I = 0; I < 4; ++I)
			{
				if (Channels[I]) { Masked.C[Masked.Num++] = Whole.At(I); }
			}
			if (Masked.Num == 0) { Masked.Num = 1; }
			return Masked;
		}

	private:
		const UMaterialInterface* Material;
		FVector2D UV;
		TArray<const UMaterialExpression*> Stack;

		FValue Evaluate(const UMaterialExpression* Expression, int32 OutputIndex)
		{
			// A loop in the graph has no value.
			if (Stack.Contains(Expression) || Stack.Num() > 256) { bFailed = true; return FValue(); }
			Stack.Push(Expression);
			const FValue Value = EvaluateNode(Expression, OutputIndex);
			Stack.Pop();
			return Value;
		}

		static FValue Combine(const FValue& A, const FValue& B, bool bMultiply)
		{
			FValue Out;
			Out.Num = FMath::Max(A.Num, B.Num);
			for (int32 I = 0; I < Out.Num; ++I) { Out.C[I] = bMultiply ? A.At(I) * B.At(I) : A.At(I) + B.At(I); }
			return Out;
		}

		FValue Sample(const UTexture* Texture)
		{
			if (!Texture) { return FValue::Colour(FLinearColor(0, 0, 0, 0), 4); }
			const FTextureSource& Source = Texture->Source;
			const int32 SizeX = Source.GetSizeX();
			const int32 SizeY = Source.GetSizeY();
			TArray<uint8> Pixels;
			if (SizeX <= 0 || SizeY <= 0 || !Source.GetMipData(Pixels, 0)) { return FValue::Colour(FLinearColor(0, 0, 0, 0), 4); }
			// Nearest texel, the texture repeating as the sampler's wrap mode does.
			const double U = UV.X - FMath::FloorToDouble(UV.X);
			const double V = UV.Y - FMath::FloorToDouble(UV.Y);
			const int64 X = FMath::Clamp<int64>((int64)(U * SizeX), 0, SizeX - 1);
			const int64 Y = FMath::Clamp<int64>((int64)(V * SizeY), 0, SizeY - 1);
			FColor Texel(0, 0, 0, 255);
			if (Source.GetFormat() == TSF_G8 && Pixels.Num() >= (int64)SizeX * SizeY)
			{
				const uint8 Grey = Pixels[Y * SizeX + X];
				Texel = FColor(Grey, Grey, Grey, 255);
			}
			else if (Source.GetFormat() == TSF_BGRA8 && Pixels.Num() >= (int64)SizeX * SizeY * 4)
			{
				const uint8* P = &Pixels[(Y * SizeX + X) * 4];
				Texel = FColor(P[2], P[1], P[0], P[3]);
			}
			const FLinearColor Colour = Texture->SRGB ? FLinearColor::FromSRGBColor(Texel) : Texel.ReinterpretAsLinear();
			return FValue::Colour(Colour, 4);
		}

		FValue EvaluateNode(const UMaterialExpression* Expression, int32 OutputIndex)
		{
			if (const UMaterialExpressionTextureSample* Sampler = Cast<UMaterialExpressionTextureSample>(Expression))
			{
				UTexture* Texture = Sampler->Texture;
				if (Sampler->HasAParameterName()) { Material->GetTextureParameterValue(FMaterialParameterInfo(Sampler->GetParameterName()), Texture); }
				const FValue Texel = Sampler->Coordinates.Expression ? SampleAt(Sampler->Coordinates, Texture) : Sample(Texture);
				const FExpressionOutput* Output = Expression->GetOutputs().IsValidIndex(OutputIndex) ? &Expression->GetOutputs()[OutputIndex] : nullptr;
				if (!Output || !Output->Mask) { return Texel; }
				FValue Out;
				Out.Num = 0;
				const int32 Channels[4] = {Output->MaskR, Output->MaskG, Output->MaskB, Output->MaskA};
				for (int32 I = 0; I < 4; ++I)
				{
					if (Channels[I]) { Out.C[Out.Num++] = Texel.At(I); }
				}
				return Out;
			}
			if (const UMaterialExpressionStaticSwitchParameter* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(Expression))
			{
				bool bOn = Switch->DefaultValue;
				FGuid Guid;
				Material->GetStaticSwitchParameterValue(FMaterialParameterInfo(Switch->GetParameterName()), bOn, Guid);
				return Read(bOn ? Switch->A : Switch->B, FValue());
			}
			if (const UMaterialExpressionScalarParameter* Scalar = Cast<UMaterialExpressionScalarParameter>(Expression))
			{
				float Value = Scalar->DefaultValue;
				Material->GetScalarParameterValue(FMaterialParameterInfo(Scalar->GetParameterName()), Value);
				return FValue::Scalar(Value);
			}
			if (const UMaterialExpressionVectorParameter* Vector = Cast<UMaterialExpressionVectorParameter>(Expression))
			{
				FLinearColor Value = Vector->DefaultValue;
				Material->GetVectorParameterValue(FMaterialParameterInfo(Vector->GetParameterName()), Value);
				return FValue::Colour(Value, 4);
			}
			if (const UMaterialExpressionConstant* Constant = Cast<UMaterialExpressionConstant>(Expression)) { return FValue::Scalar(Constant->R); }
			if (const UMaterialExpressionConstant3Vector* Constant3 = Cast<UMaterialExpressionConstant3Vector>(Expression)) { return FValue::Colour(Constant3->Constant, 3); }
			if (const UMaterialExpressionMultiply* Multiply = Cast<UMaterialExpressionMultiply>(Expression))
			{
				return Combine(Read(Multiply->A, FValue::Scalar(Multiply->ConstA)), Read(Multiply->B, FValue::Scalar(Multiply->ConstB)), true);
			}
			if (const UMaterialExpressionAdd* Add = Cast<UMaterialExpressionAdd>(Expression))
			{
				return Combine(Read(Add->A, FValue::Scalar(Add->ConstA)), Read(Add->B, FValue::Scalar(Add->ConstB)), false);
			}
			if (const UMaterialExpressionAppendVector* Append = Cast<UMaterialExpressionAppendVector>(Expression))
			{
				const FValue A = Read(Append->A, FValue());
				const FValue B = Read(Append->B, FValue());
				FValue Out = A;
				for (int32 I = 0; I < B.Num && Out.Num < 4; ++I) { Out.C[Out.Num++] = B.C[I]; }
				return Out;
			}
			if (const UMaterialExpressionComponentMask* Mask = Cast<UMaterialExpressionComponentMask>(Expression))
			{
				const FValue In = Read(Mask->Input, FValue());
				FValue Out;
				Out.Num = 0;
				const bool Channels[4] = {Mask->R, Mask->G, Mask->B, Mask->A};
				for (int32 I = 0; I < 4; ++I)
				{
					if (Channels[I]) { Out.C[Out.Num++] = In.At(I); }
				}
				if (Out.Num == 0) { Out.Num = 1; }
				return Out;
			}
			if (const UMaterialExpressionTextureCoordinate* Coordinate = Cast<UMaterialExpressionTextureCoordinate>(Expression))
			{
				FValue Out;
				Out.Num = 2;
				Out.C[0] = float(UV.X * Coordinate->UTiling);
				Out.C[1] = float(UV.Y * Coordinate->VTiling);
				return Out;
			}
			// A node this evaluator does not know has no value it could honestly give.
			bFailed = true;
			return FValue();
		}

		FValue SampleAt(const FExpressionInput& Coordinates, const UTexture* Texture)
		{
			const FValue At = Read(Coordinates, FValue());
			const FVector2D Saved = UV;
			UV = FVector2D(At.At(0), At.At(1));
			const FValue Texel = Sample(Texture);
			UV = Saved;
			return Texel;
		}
	};
}

UE::Testing::FMaterialSurface UE::Testing::EvaluateMaterial(const UMaterialInterface* Material, const FVector2D& UV)
{
	using namespace Tesku::Private::MaterialEvaluation;
	FMaterialSurface Surface;
	const UMaterial* Base = Material ? Material->GetMaterial() : nullptr;
	if (!Base) { return Surface; }
	FEvaluator Evaluator(Material, UV);
	const FValue Colour = Evaluator.Read(Base->BaseColor, FValue::Colour(Surface.BaseColor, 3));
	Surface.BaseColor = FLinearColor(Colour.At(0), Colour.At(1), Colour.At(2), 1.0f);
	Surface.Metallic = Evaluator.Read(Base->Metallic, FValue::Scalar(Surface.Metallic)).At(0);
	Surface.Roughness = Evaluator.Read(Base->Roughness, FValue::Scalar(Surface.Roughness)).At(0);
	Surface.AmbientOcclusion = Evaluator.Read(Base->AmbientOcclusion, FValue::Scalar(Surface.AmbientOcclusion)).At(0);
	Surface.Specular = Evaluator.Read(Base->Specular, FValue::Scalar(Surface.Specular)).At(0);
	Surface.bEvaluated = !Evaluator.bFailed;
	return Surface;
}
