/*
 * Evaluates a material at one UV for tests: a single evaluator is asked for five properties over a
 * one-point view, and a material without a base gives back the default surface.
 */
#include "Testing/MaterialEvaluationTesting.h"

#include "Materials/MaterialEvaluator.h"

UE::Testing::FMaterialSurface UE::Testing::EvaluateMaterial(const UMaterialInterface* Material, const FVector2D& UV)
{
	using UE::Engine::Private::FMaterialEvaluator;
	FMaterialSurface Surface;
	FMaterialEvaluator Evaluator(Material);
	if (!Evaluator.HasBaseMaterial()) { return Surface; }
	const FVector2f At(UV);
	const TConstArrayView<FVector2f> Point(&At, 1);
	const FLinearColor Colour = Evaluator.Evaluate(MP_BaseColor, Point)[0];
	Surface.BaseColor = FLinearColor(Colour.R, Colour.G, Colour.B, 1.0f);
	Surface.Metallic = Evaluator.Evaluate(MP_Metallic, Point)[0].R;
	Surface.Roughness = Evaluator.Evaluate(MP_Roughness, Point)[0].R;
	Surface.AmbientOcclusion = Evaluator.Evaluate(MP_AmbientOcclusion, Point)[0].R;
	Surface.Specular = Evaluator.Evaluate(MP_Specular, Point)[0].R;
	// Read last, so that it covers the evaluations above.
	Surface.bEvaluated = !Evaluator.HasFailed();
	return Surface;
}
