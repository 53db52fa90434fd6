/*
 * Turns a material's UsdPreviewSurface shader into engine factors and textures. Each shader input
 * is first traced through its connections to either a constant or a UsdUVTexture; constants become
 * factors, while textures are imported through the shared asset helper and contribute their scale
 * as the factor. The readers leave their output alone when there is no usable value, so defaults
 * must be in place before an input is read.
 */
#include "UsdPreviewSurface.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceConstant.h"

#include "Misc/Paths.h"
#include "USDTypesConversion.h"
#include "pxr/base/gf/vec.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/usdShade/connectableAPI.h"
#include "pxr/usd/usdShade/shader.h"

#include <cmath>
#include <cstring>

namespace UsdStageImporterPrivate
{
	namespace PreviewSurface
	{
		using namespace UE::MeshImport;

		/** Connections followed from an input to the texture that feeds it (through transforms and node graphs). */
		constexpr int32 MaxHops = 8;

		/** One input as the file has it: a constant, or the texture and channel that feed it. */
		struct FInputSource
		{
			// Empty when a texture was found, when the input has no value, or when the trail ends
			// nowhere.
			pxr::VtValue Constant;
			pxr::UsdShadeShader Texture;
			/** The texture's output read: "rgb", "r", "g", "b" or "a". */
			std::string Output;
		};

		// Follows an input upstream and fills either Constant or Texture, never both. If the trail
		// breaks off or runs too long, both stay empty and the caller's default stands.
		FInputSource Resolve(const pxr::UsdShadeShader& Surface, const char* Name)
		{
			FInputSource Source;
			pxr::UsdShadeInput Input = Surface.GetInput(pxr::TfToken(Name));
			// The hop limit also ends a cycle of connections. The body runs for hops 0 to 7, so a
			// texture may sit up to eight connections away, but a constant only seven, since
			// reading it takes a pass of its own.
			for (int32 Hop = 0; Input && Hop < MaxHops; ++Hop)
			{
				pxr::UsdShadeConnectableAPI Connected;
				pxr::TfToken SourceName;
				pxr::UsdShadeAttributeType SourceType = pxr::UsdShadeAttributeType::Invalid;
				if (!pxr::UsdShadeConnectableAPI::GetConnectedSource(Input, &Connected, &SourceName, &SourceType))
				{
					// An input with no connection ends the trail. It may be one further upstream
					// than the surface's own, such as a value set on the material's interface.
					Input.Get(&Source.Constant);
					return Source;
				}
				const pxr::UsdShadeShader Shader(Connected.GetPrim());
				pxr::TfToken Id;
				if (Connected.GetPrim().IsA<pxr::UsdShadeShader>() && Shader.GetShaderId(&Id) && Id == pxr::TfToken("UsdUVTexture"))
				{
					Source.Texture = Shader;
					Source.Output = SourceName.GetString();
					return Source;
				}
				// A node graph's or transform's input of the same name (or "in") leads on.
				pxr::UsdShadeInput Next = Connected.GetInput(SourceName);
				// For example, a source output named "result" with no input of that name continues
				// at "in". If neither exists, Input becomes invalid and the loop stops.
				Input = Next ? Next : Connected.GetInput(pxr::TfToken("in"));
			}
			return Source;
		}

		// Accepts float and double triples. An empty value or one of another type leaves Out
		// untouched, which keeps the caller's default.
		bool ReadColor(const pxr::VtValue& Value, FLinearColor& Out)
		{
			if (Value.IsHolding<pxr::GfVec3f>())
			{
				const pxr::GfVec3f& C = Value.UncheckedGet<pxr::GfVec3f>();
				Out = FLinearColor(C[0], C[1], C[2], 1.0f);
			}
			else if (Value.IsHolding<pxr::GfVec3d>())
			{
				const pxr::GfVec3d& C = Value.UncheckedGet<pxr::GfVec3d>();
				Out = FLinearColor(float(C[0]), float(C[1]), float(C[2]), 1.0f);
			}
			else { return false; }
			return std::isfinite(Out.R) && std::isfinite(Out.G) && std::isfinite(Out.B);
		}

		// Like ReadColor, leaves Out as it was when the value is empty or neither float nor
		// double.
		bool ReadFloat(const pxr::VtValue& Value, float& Out)
		{
			if (Value.IsHolding<float>()) { Out = Value.UncheckedGet<float>(); }
			else if (Value.IsHolding<double>()) { Out = float(Value.UncheckedGet<double>()); }
			else { return false; }
			return std::isfinite(Out);
		}

		/** The texture's "scale" for the channels it is read through (1 where it has none). */
		FLinearColor TextureScale(const pxr::UsdShadeShader& Texture, const std::string& Output)
		{
			pxr::VtValue Value;
			FLinearColor Scale(1.0f, 1.0f, 1.0f, 1.0f);
			const pxr::UsdShadeInput Input = Texture.GetInput(pxr::TfToken("scale"));
			if (Input && Input.Get(&Value) && Value.IsHolding<pxr::GfVec4f>())
			{
				const pxr::GfVec4f& S = Value.UncheckedGet<pxr::GfVec4f>();
				// One non-finite component discards the whole scale, leaving 1 in every channel.
				if (std::isfinite(S[0]) && std::isfinite(S[1]) && std::isfinite(S[2]) && std::isfinite(S[3])) { Scale = FLinearColor(S[0], S[1], S[2], S[3]); }
			}
			// A single channel is spread over R, G and B, so scalar callers can take R whichever
			// channel was read: scale (0.5, 0.8, 1, 1) through "g" gives (0.8, 0.8, 0.8, 1).
			if (Output == "r") { return FLinearColor(Scale.R, Scale.R, Scale.R, 1.0f); }
			if (Output == "g") { return FLinearColor(Scale.G, Scale.G, Scale.G, 1.0f); }
			if (Output == "b") { return FLinearColor(Scale.B, Scale.B, Scale.B, 1.0f); }
			if (Output == "a") { return FLinearColor(Scale.A, Scale.A, Scale.A, 1.0f); }
			return FLinearColor(Scale.R, Scale.G, Scale.B, 1.0f);
		}

		/** The texture's image, imported once per file it names; null when it names none that can be read. */
		UTexture* ImportMap(const pxr::UsdShadeShader& Texture, ETextureUse Use, FMeshImportAssets& Assets)
		{
			pxr::VtValue Value;
			const pxr::UsdShadeInput File = Texture.GetInput(pxr::TfToken("file"));
			if (!File || !File.Get(&Value) || !Value.IsHolding<pxr::SdfAssetPath>()) { return nullptr; }
			const pxr::SdfAssetPath& Path = Value.UncheckedGet<pxr::SdfAssetPath>();
			const FString Authored = UsdToUnreal::ConvertString(Path.GetAuthoredPath());
			const std::string Resolved = Path.GetResolvedPath();
			pxr::VtValue Space;
			const pxr::UsdShadeInput ColorSpace = Texture.GetInput(pxr::TfToken("sourceColorSpace"));
			// Only colour use gives way to "raw"; normal and linear uses are kept whatever the
			// file says.
			if (Use == ETextureUse::Color && ColorSpace && ColorSpace.Get(&Space) && Space.IsHolding<pxr::TfToken>() && Space.UncheckedGet<pxr::TfToken>() == pxr::TfToken("raw"))
			{
				Use = ETextureUse::Linear;
			}
			// The resolved path comes first, so different spellings of the same file give one key.
			const FString Key = Resolved.empty() ? Authored : UsdToUnreal::ConvertString(Resolved);
			// The loader holds references to this function's locals, so it must run before
			// ImportMap returns.
			return Assets.Texture(Key, FPaths::GetBaseFilename(Authored), Use, [&Resolved, &Authored](TArray<uint8>& OutBytes, FString& OutReason) {
				// The resolver only finds entries of the file's own package, or files inside its folder.
				if (Resolved.empty())
				{
					OutReason = FString::Printf(TEXT("%s is not inside the file's package or folder, or does not exist"), *Authored);
					return false;
				}
				const std::shared_ptr<pxr::ArAsset> Asset = pxr::ArGetResolver().OpenAsset(pxr::ArResolvedPath(Resolved));
				const std::shared_ptr<const char> Buffer = Asset ? Asset->GetBuffer() : nullptr;
				if (!Buffer)
				{
					OutReason = FString::Printf(TEXT("%s cannot be read"), *Authored);
					return false;
				}
				// Checked before the size is narrowed to int32: the limit of 536870912 bytes fits,
				// and a file of exactly that size passes.
				if (Asset->GetSize() > static_cast<size_t>(MaxTextureBytes))
				{
					OutReason = FString::Printf(TEXT("%s is over %lld bytes"), *Authored, static_cast<long long>(MaxTextureBytes));
					return false;
				}
				OutBytes.SetNumUninitialized(static_cast<int32>(Asset->GetSize()));
				std::memcpy(OutBytes.GetData(), Buffer.get(), Asset->GetSize());
				return true;
			});
		}
	}

	UE::MeshImport::FImportedSurface ReadPreviewSurface(const pxr::UsdShadeMaterial& Material, UE::MeshImport::FMeshImportAssets& Assets)
	{
		using namespace PreviewSurface;
		FImportedSurface Surface;
		const pxr::UsdShadeShader Shader = Material ? Material.ComputeSurfaceSource() : pxr::UsdShadeShader();
		pxr::TfToken Id;
		// Leaves before the preview surface defaults below are applied, so other materials get
		// FImportedSurface's own.
		if (!Shader || !Shader.GetShaderId(&Id) || Id != pxr::TfToken("UsdPreviewSurface")) { return Surface; }

		// Colours: a texture's scale is its factor; a constant is the factor itself.
		auto Color = [&](const char* Name, FLinearColor& Factor, UTexture*& Map, ETextureUse Use) {
			const FInputSource Source = Resolve(Shader, Name);
			// A failed import sets Map to null and falls through to ReadColor, where the empty
			// constant leaves Factor at its default.
			if (Source.Texture && (Map = ImportMap(Source.Texture, Use, Assets)) != nullptr) { Factor = TextureScale(Source.Texture, Source.Output); }
			else { ReadColor(Source.Constant, Factor); }
		};
		// Works as Color does for single values. With a null Map no texture is imported, and a
		// textured input leaves Factor unchanged.
		auto Scalar = [&](const char* Name, float& Factor, UTexture** Map) {
			const FInputSource Source = Resolve(Shader, Name);
			if (Map && Source.Texture && (*Map = ImportMap(Source.Texture, ETextureUse::Linear, Assets)) != nullptr)
			{
				Factor = TextureScale(Source.Texture, Source.Output).R;
			}
			else { ReadFloat(Source.Constant, Factor); }
		};
		// UsdPreviewSurface's own default for diffuseColor, as 0.5 is for roughness; each must be
		// set before its input is read.
		Surface.BaseColor = FLinearColor(0.18f, 0.18f, 0.18f, 1.0f);
		Color("diffuseColor", Surface.BaseColor, Surface.BaseColorMap, ETextureUse::Color);
		Color("emissiveColor", Surface.EmissiveColor, Surface.EmissiveMap, ETextureUse::Color);
		Surface.Roughness = 0.5f;
		Scalar("metallic", Surface.Metallic, &Surface.MetallicMap);
		Scalar("roughness", Surface.Roughness, &Surface.RoughnessMap);
		Scalar("opacity", Surface.Opacity, nullptr);
		// Normal and occlusion are taken only as maps; a constant on either is ignored.
		const FInputSource Normal = Resolve(Shader, "normal");
		if (Normal.Texture) { Surface.NormalMap = ImportMap(Normal.Texture, ETextureUse::Normal, Assets); }
		const FInputSource Occlusion = Resolve(Shader, "occlusion");
		if (Occlusion.Texture) { Surface.OcclusionMap = ImportMap(Occlusion.Texture, ETextureUse::Linear, Assets); }
		return Surface;
	}
}
