// The only place the Open Asset Import Library is seen: a model file read through it, with every
// file it names read from inside the model's folder within a byte budget, into the engine-space
// scene the factories build assets from.
#include "InterchangeScene.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace UE::Interchange::Private::SceneReader
{
	/** Where a name a model file gives for another file leads: a file inside the model's folder, or nowhere. */
	class FModelFolder
	{
	public:
		// The path is made canonical once, with links and dot segments resolved, because IsInside
		// and IsModel compare it part by part with other canonical paths. The error_code overload
		// reports failure without throwing.
		explicit FModelFolder(const FString& ModelFile)
		{
			std::error_code Error;
			Model = std::filesystem::weakly_canonical(std::filesystem::path(ModelFile.ToUtf8()), Error);
			Folder = Model.parent_path();
		}

		const std::filesystem::path& GetModel() const { return Model; }

		/** The file the name stands for, when it is a regular file inside the folder; empty otherwise. */
		std::filesystem::path Find(const std::string& Name) const
		{
			// Names written on Windows use backslashes, which other platforms treat as ordinary
			// characters; after the change "tex\wood.png" splits into a folder and a file.
			std::string Text = Name;
			for (char& Char : Text) { if (Char == '\\') { Char = '/'; } }
			// A zero byte would end the name early in calls that take C strings, so the file
			// opened could differ from the one checked here.
			if (Text.empty() || Text.find('\0') != std::string::npos) { return {}; }
			std::filesystem::path Path(Text);
			// A relative name counts from the model's folder, not from the process's working
			// directory.
			if (Path.is_relative()) { Path = Folder / Path; }
			std::error_code Error;
			// Resolving comes before the inside test, so "sub/../../b.png" in /a/m becomes
			// /a/b.png and is turned down, as is a link that leads out of the folder.
			const std::filesystem::path Canonical = std::filesystem::weakly_canonical(Path, Error);
			if (Error || !IsInside(Canonical) || !std::filesystem::is_regular_file(Canonical, Error)) { return {}; }
			return Canonical;
		}

		/** Like Find, and else the file of the same name directly in the folder (paths written on another computer). */
		std::filesystem::path FindImage(const std::string& Name) const
		{
			// The full name wins; only when it leads nowhere is its last part tried.
			// "C:\work\tex\wood.png" from another machine then finds wood.png beside the model.
			if (std::filesystem::path Found = Find(Name); !Found.empty()) { return Found; }
			std::string Text = Name;
			for (char& Char : Text) { if (Char == '\\') { Char = '/'; } }
			const std::string Leaf = std::filesystem::path(Text).filename().string();
			// The bare file name goes through Find again, so the fallback obeys the same rule
			// about staying inside the folder. An empty or dot name could only mean a directory.
			return Leaf.empty() || Leaf == "." || Leaf == ".." ? std::filesystem::path() : Find(Leaf);
		}

	private:
		bool IsInside(const std::filesystem::path& Path) const
		{
			// Comparing whole path parts keeps /models/car2/a.png out of /models/car, which a
			// plain text prefix test would let in.
			auto Part = Path.begin();
			for (auto Wanted = Folder.begin(); Wanted != Folder.end(); ++Wanted, ++Part)
			{
				if (Part == Path.end() || *Part != *Wanted) { return false; }
			}
			// At least one part must remain after the folder's own, so the folder itself does not
			// count as inside.
			return Part != Path.end();
		}

		std::filesystem::path Model;
		std::filesystem::path Folder;
	};

	/** A file's bytes held in memory, read by the library as a stream. */
	class FMemoryStream : public Assimp::IOStream
	{
	public:
		// The stream reads the caller's memory without copying it. A file read for the library
		// passes its array as InOwned to keep it alive; the model passes none, because ReadScene's
		// Bytes outlive the importer.
		FMemoryStream(const uint8* InData, size_t InSize, std::shared_ptr<TArray<uint8>> InOwned = nullptr)
			: Data(InData), Size(InSize), Owned(MoveTemp(InOwned))
		{
		}

		size_t Read(void* Buffer, size_t ElementSize, size_t Count) override
		{
			// The zero test also protects the division below.
			if (ElementSize == 0 || Count == 0 || Position >= Size) { return 0; }
			// Only whole elements are handed out: with 10 bytes left and elements of 4, two are
			// copied, the position moves by 8 and the last 2 bytes stay unread.
			const size_t Elements = std::min(Count, (Size - Position) / ElementSize);
			std::memcpy(Buffer, Data + Position, Elements * ElementSize);
			Position += Elements * ElementSize;
			return Elements;
		}
		size_t Write(const void*, size_t, size_t) override { return 0; }
		aiReturn Seek(size_t Offset, aiOrigin Origin) override
		{
			size_t Target = 0;
			// An offset from the end counts backwards. One larger than the stream would wrap
			// around in unsigned arithmetic, so it becomes Size + 1, which the range check below
			// refuses.
			if (Origin == aiOrigin_SET) { Target = Offset; }
			else if (Origin == aiOrigin_CUR) { Target = Position + Offset; }
			else if (Origin == aiOrigin_END) { Target = Offset > Size ? Size + 1 : Size - Offset; }
			else { return aiReturn_FAILURE; }
			// Standing exactly at Size is allowed, and the next Read returns 0. A refused seek
			// leaves the position where it was.
			if (Target > Size) { return aiReturn_FAILURE; }
			Position = Target;
			return aiReturn_SUCCESS;
		}
		size_t Tell() const override { return Position; }
		size_t FileSize() const override { return Size; }
		void Flush() override {}

	private:
		const uint8* Data;
		size_t Size;
		size_t Position = 0;
		std::shared_ptr<TArray<uint8>> Owned;
	};

	/**
	 * The library's only way to files: the model (already in memory) and files inside its folder,
	 * read whole within the import's byte budget; nothing is ever written.
	 */
	class FBoundedFiles : public Assimp::IOSystem
	{
	public:
		// The model's own bytes count towards the budget from the start. Folder and Model are held
		// by reference, so both must outlive this object.
		FBoundedFiles(const FModelFolder& InFolder, const TArray<uint8>& InModel) : Folder(InFolder), Model(InModel), Spent(InModel.Num()) {}

		bool Exists(const char* File) const override
		{
			return File && (IsModel(File) || !Folder.Find(File).empty());
		}
		char getOsSeparator() const override { return '/'; }

		Assimp::IOStream* Open(const char* File, const char* Mode) override
		{
			// Any mode that could write is refused: "rb" passes, while "wb", "a" and "r+" do not.
			if (!File || !Mode || std::strchr(Mode, 'w') || std::strchr(Mode, 'a') || std::strchr(Mode, '+')) { return nullptr; }
			// The model is served from the bytes the caller already read, so it is neither read
			// from disk again nor charged twice.
			if (IsModel(File)) { return new FMemoryStream(Model.GetData(), static_cast<size_t>(Model.Num())); }
			const std::filesystem::path Found = Folder.Find(File);
			if (Found.empty()) { return nullptr; }
			const FString Path(Found.string());
			// The size is asked for before loading, so a file over the budget never reaches
			// memory. With 1536 MiB spent, a 600 MiB file would make 2136 and is refused against
			// the limit of 2048.
			const int64 Size = IFileManager::Get().FileSize(*Path);
			if (Size < 0 || Spent + Size > FSceneLimits::MaxBytesRead)
			{
				// The reason is kept because a null stream carries none; ReadScene prefers it to
				// the library's own error text.
				Refused = FString::Printf(TEXT("%s would take the files read past %lld bytes"), *FPaths::GetCleanFilename(Path),
					static_cast<long long>(FSceneLimits::MaxBytesRead));
				return nullptr;
			}
			std::shared_ptr<TArray<uint8>> Bytes = std::make_shared<TArray<uint8>>();
			// A length other than the one just checked means the file changed in between, and the
			// budget would no longer match what was loaded.
			if (!FFileHelper::LoadFileToArray(*Bytes, *Path) || Bytes->Num() != Size) { return nullptr; }
			Spent += Size;
			// The stream shares ownership of the array, so the pointer stays good until Close
			// deletes the stream.
			return new FMemoryStream(Bytes->GetData(), static_cast<size_t>(Bytes->Num()), Bytes);
		}

		// Streams are created with new in Open and come back here from the library, which makes
		// this their one point of release.
		void Close(Assimp::IOStream* Stream) override { delete Stream; }

		/** Why a file was not given to the library, when the budget stopped it. */
		const FString& GetRefused() const { return Refused; }

	private:
		bool IsModel(const char* File) const
		{
			// The library may spell the model's path differently from the caller, so both are
			// compared in canonical form.
			std::error_code Error;
			return std::filesystem::weakly_canonical(std::filesystem::path(File), Error) == Folder.GetModel();
		}

		const FModelFolder& Folder;
		const TArray<uint8>& Model;
		int64 Spent = 0;
		FString Refused;
	};

	/** The name the library gives the importer that read the file, for each format. */
	const char* ImporterName(ESceneFormat Format)
	{
		// ReadScene compares these with the format name in the library's metadata, character for
		// character, so they must match the library's spelling exactly.
		switch (Format)
		{
		case ESceneFormat::Gltf: return "glTF2 Importer";
		case ESceneFormat::Obj: return "Wavefront Object Importer";
		case ESceneFormat::Fbx: return "Autodesk FBX Importer";
		}
		return "";
	}

	/** The change from the file's axes and units into the engine's: a signed axis permutation and a scale. */
	struct FBasis
	{
		// Axis[i] is the file component that feeds engine component i, and Sign[i] flips it.
		int32 Axis[3] = {0, 1, 2};
		float Sign[3] = {1.0f, 1.0f, 1.0f};
		float Scale = 1.0f;

		FVector3f Apply(const aiVector3D& V) const
		{
			// Scale is left out so that the same change serves normals as well as points;
			// PlaceMesh multiplies the points by it afterwards.
			const float In[3] = {V.x, V.y, V.z};
			return FVector3f(Sign[0] * In[Axis[0]], Sign[1] * In[Axis[1]], Sign[2] * In[Axis[2]]);
		}
		/** The permutation's determinant: -1 when the change mirrors. */
		float Determinant() const
		{
			// An odd number of out-of-order pairs makes the permutation odd. For glTF's 2, 0, 1
			// there are two, giving +1, and the single negative sign makes the result -1. OBJ's 0,
			// 2, 1 has one pair and no negative sign, also -1.
			const int32 Inversions = (Axis[0] > Axis[1]) + (Axis[0] > Axis[2]) + (Axis[1] > Axis[2]);
			return (Inversions % 2 ? -1.0f : 1.0f) * Sign[0] * Sign[1] * Sign[2];
		}
	};

	int32 MetadataInt(const aiScene& Scene, const char* Key, int32 Default)
	{
		int32 Value = Default;
		// A missing table, a missing key or a value of another type all give the default.
		return Scene.mMetaData && Scene.mMetaData->Get(Key, Value) ? Value : Default;
	}

	/**
	 * glTF: metres, Y up, +Z forward (the inverse of the engine's glTF export); OBJ: the engine's
	 * centimetres, Y up; FBX: the axes and unit its global settings name, taken the engine's way
	 * (its front axis becomes the engine's Y, its up axis Z).
	 */
	FBasis BasisOf(const aiScene& Scene, ESceneFormat Format)
	{
		FBasis Basis;
		if (Format == ESceneFormat::Gltf)
		{
			// The file's Z becomes X, its X negated becomes Y and its Y becomes Z, so the point
			// (1, 2, 3) in metres ends as (300, -100, 200) in centimetres.
			Basis.Axis[0] = 2; Basis.Axis[1] = 0; Basis.Axis[2] = 1;
			Basis.Sign[1] = -1.0f;
			Basis.Scale = 100.0f;
			return Basis;
		}
		// These starting values are the whole answer for OBJ, where (1, 2, 3) becomes (1, 3, 2),
		// and the fallback for each FBX setting the file lacks.
		int32 Up = 1, UpSign = 1, Front = 2, FrontSign = 1, Coord = 0, CoordSign = 1;
		float UnitScale = 1.0f;
		if (Format == ESceneFormat::Fbx)
		{
			Up = MetadataInt(Scene, "UpAxis", 1);
			UpSign = MetadataInt(Scene, "UpAxisSign", 1);
			Front = MetadataInt(Scene, "FrontAxis", 2);
			FrontSign = MetadataInt(Scene, "FrontAxisSign", 1);
			Coord = MetadataInt(Scene, "CoordAxis", 0);
			CoordSign = MetadataInt(Scene, "CoordAxisSign", 1);
			// The metadata lookup succeeds only for the type the value was stored as, so the
			// factor is asked for as a double and then as a float. A zero, negative or non-finite
			// factor is ignored and the scale stays 1.
			double Factor = 1.0;
			if (Scene.mMetaData && Scene.mMetaData->Get("UnitScaleFactor", Factor) && std::isfinite(Factor) && Factor > 0.0) { UnitScale = float(Factor); }
			else
			{
				float FactorF = 1.0f;
				if (Scene.mMetaData && Scene.mMetaData->Get("UnitScaleFactor", FactorF) && std::isfinite(FactorF) && FactorF > 0.0f) { UnitScale = FactorF; }
			}
			// The three axes must be a permutation of 0 to 2. A repeated one would flatten the
			// model, and one out of range would index past the array in Apply. A bad set is
			// replaced as a whole, signs included, since part of it means nothing alone.
			const bool bDistinct = Up >= 0 && Up < 3 && Front >= 0 && Front < 3 && Coord >= 0 && Coord < 3 && Up != Front && Up != Coord && Front != Coord;
			if (!bDistinct) { Up = 1; Front = 2; Coord = 0; UpSign = FrontSign = CoordSign = 1; }
		}
		Basis.Axis[0] = Coord; Basis.Sign[0] = CoordSign < 0 ? -1.0f : 1.0f;
		Basis.Axis[1] = Front; Basis.Sign[1] = FrontSign < 0 ? -1.0f : 1.0f;
		Basis.Axis[2] = Up; Basis.Sign[2] = UpSign < 0 ? -1.0f : 1.0f;
		Basis.Scale = UnitScale;
		return Basis;
	}

	bool IsFinite(const aiVector3D& V) { return std::isfinite(V.x) && std::isfinite(V.y) && std::isfinite(V.z); }

	/** Reads the scene's materials and images into the engine-side records. */
	class FMaterialReader
	{
	public:
		FMaterialReader(const aiScene& InScene, const FModelFolder& InFolder, ESceneFormat InFormat, FScene& InOut)
			: Scene(InScene), Folder(InFolder), Format(InFormat), Out(InOut)
		{
		}

		/** The scene's index of the file's material, read the first time it is used. */
		int32 Use(uint32 FileMaterial)
		{
			// Meshes that share a material share one record. Materials that no placed mesh uses
			// are never read, and neither are their images.
			if (const int32* Known = ByFileIndex.Find(FileMaterial)) { return *Known; }
			// An index beyond the file's materials gets a record of defaults, and that too is
			// remembered under its index.
			const int32 Index = Out.Materials.Add(Read(FileMaterial < Scene.mNumMaterials ? Scene.mMaterials[FileMaterial] : nullptr));
			ByFileIndex.Add(FileMaterial, Index);
			return Index;
		}

	private:
		FSceneMaterial Read(const aiMaterial* Material)
		{
			FSceneMaterial Record;
			if (!Material) { return Record; }
			aiString Name;
			if (Material->Get(AI_MATKEY_NAME, Name) == AI_SUCCESS) { Record.Name = FString(UTF8_TO_TCHAR(Name.C_Str())).TrimStartAndEnd(); }
			// The library's name for the material a file does not define.
			if (Record.Name == FString(UTF8_TO_TCHAR(AI_DEFAULT_MATERIAL_NAME)))
			{
				// Clearing the name keeps the library's invented one out of the names made for the
				// images below.
				Record.Name.Reset();
				Record.bDefined = false;
			}

			// The kinds are tried in order, so a base colour image wins over a diffuse one.
			Record.BaseColorMap = Image(*Material, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, Record.Name, TEXT("BaseColor"));
			aiColor4D Color;
			// In glTF the colour factor multiplies the texture, so it is kept beside a map. For
			// the other formats the diffuse colour is used only when there is no map. Alpha is
			// fixed at 1 because opacity has a field of its own.
			const bool bBase = Format == ESceneFormat::Gltf && Material->Get(AI_MATKEY_BASE_COLOR, Color) == AI_SUCCESS;
			if (bBase || (Record.BaseColorMap == INDEX_NONE && Material->Get(AI_MATKEY_COLOR_DIFFUSE, Color) == AI_SUCCESS))
			{
				Record.BaseColor = FLinearColor(Color.r, Color.g, Color.b, 1.0f);
			}
			float Value = 0.0f;
			if (Material->Get(AI_MATKEY_OPACITY, Value) == AI_SUCCESS && std::isfinite(Value)) { Record.Opacity = FMath::Clamp(Value, 0.0f, 1.0f); }
			if (Format == ESceneFormat::Gltf)
			{
				// glTF defines both factors as 1 when the file leaves them out, unlike the
				// record's own defaults of 0 and 0.5. This has to come before the reads below,
				// which overwrite only what the file gives.
				Record.Metallic = 1.0f;
				Record.Roughness = 1.0f;
			}
			if (Material->Get(AI_MATKEY_METALLIC_FACTOR, Value) == AI_SUCCESS && std::isfinite(Value)) { Record.Metallic = FMath::Clamp(Value, 0.0f, 1.0f); }
			// An explicit roughness wins; otherwise OBJ and FBX derive it from shininess. An
			// exponent of 0 gives sqrt(2/2) = 1, fully rough, 6 gives sqrt(2/8) = 0.5, and larger
			// exponents approach 0.
			if (Material->Get(AI_MATKEY_ROUGHNESS_FACTOR, Value) == AI_SUCCESS && std::isfinite(Value)) { Record.Roughness = FMath::Clamp(Value, 0.0f, 1.0f); }
			else if (Format != ESceneFormat::Gltf && Material->Get(AI_MATKEY_SHININESS, Value) == AI_SUCCESS && std::isfinite(Value) && Value >= 0.0f)
			{
				// A Phong exponent as the roughness of the same highlight.
				Record.Roughness = FMath::Clamp(FMath::Sqrt(2.0f / (Value + 2.0f)), 0.0f, 1.0f);
			}
			if (Material->Get(AI_MATKEY_COLOR_EMISSIVE, Color) == AI_SUCCESS) { Record.EmissiveColor = FLinearColor(Color.r, Color.g, Color.b, 1.0f); }

			Record.NormalMap = Image(*Material, {aiTextureType_NORMALS}, Record.Name, TEXT("Normal"));
			if (Format == ESceneFormat::Gltf)
			{
				// One image carries both values in glTF, so it is looked up once under the kinds
				// it may be filed as, and both maps get the same index.
				Record.MetallicMap = Image(*Material, {aiTextureType_METALNESS, aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_UNKNOWN}, Record.Name, TEXT("MetallicRoughness"));
				Record.RoughnessMap = Record.MetallicMap;
				Record.OcclusionMap = Image(*Material, {aiTextureType_LIGHTMAP, aiTextureType_AMBIENT_OCCLUSION}, Record.Name, TEXT("Occlusion"));
			}
			else
			{
				Record.MetallicMap = Image(*Material, {aiTextureType_METALNESS}, Record.Name, TEXT("Metallic"));
				Record.RoughnessMap = Image(*Material, {aiTextureType_DIFFUSE_ROUGHNESS}, Record.Name, TEXT("Roughness"));
				Record.OcclusionMap = Image(*Material, {aiTextureType_AMBIENT_OCCLUSION}, Record.Name, TEXT("Occlusion"));
			}
			Record.EmissiveMap = Image(*Material, {aiTextureType_EMISSIVE}, Record.Name, TEXT("Emissive"));
			return Record;
		}

		/** The first of the kinds the material has an image for, as the scene's image index. */
		int32 Image(const aiMaterial& Material, std::initializer_list<aiTextureType> Kinds, const FString& MaterialName, const TCHAR* Role)
		{
			// Only the first image of each kind is considered; a kind whose path is empty or
			// unreadable falls through to the next.
			for (const aiTextureType Kind : Kinds)
			{
				aiString Path;
				if (Material.GetTextureCount(Kind) == 0 || Material.GetTexture(Kind, 0, &Path) != AI_SUCCESS || Path.length == 0) { continue; }
				return AddImage(Path.C_Str(), MaterialName, Role);
			}
			return INDEX_NONE;
		}

		int32 AddImage(const std::string& Path, const FString& MaterialName, const TCHAR* Role)
		{
			const FString Named = FString(UTF8_TO_TCHAR(Path.c_str()));
			// The library resolves both its "*<index>" references and the file names of embedded
			// images, so this lookup comes before any search on disk.
			const std::pair<const aiTexture*, int> Embedded = Scene.GetEmbeddedTextureAndIndex(Path.c_str());
			FSceneImage Image;
			if (Embedded.first)
			{
				const aiTexture& Texture = *Embedded.first;
				Image.Key = FString::Printf(TEXT("*%d"), Embedded.second);
				const FString Own = FString(UTF8_TO_TCHAR(Texture.mFilename.C_Str()));
				// An embedded image without a file name is called after its material and role,
				// such as "Wood_Normal", or "Material_Normal" when the material has no name.
				Image.Name = !Own.IsEmpty() ? FPaths::GetBaseFilename(Own.Replace(TEXT("\\"), TEXT("/")))
					: FString::Printf(TEXT("%s_%s"), MaterialName.IsEmpty() ? TEXT("Material") : *MaterialName, Role);
				// A height of 0 is the library's mark for an image still in its encoded file
				// format. Problems are recorded on the image instead of failing the import, so the
				// geometry still gets through.
				if (Texture.mHeight != 0 || !Texture.pcData)
				{
					Image.Problem = TEXT("the file holds the image as raw texels, which are not imported");
				}
				else if (static_cast<int64>(Texture.mWidth) > FSceneLimits::MaxImageBytes)
				{
					Image.Problem = FString::Printf(TEXT("the image is over %lld bytes"), static_cast<long long>(FSceneLimits::MaxImageBytes));
				}
				else
				{
					// For an encoded image mWidth is its length in bytes, and the limit just
					// checked keeps it within int32. The bytes are copied because the library's
					// scene goes away with the importer when ReadScene returns.
					Image.Bytes.Append(reinterpret_cast<const uint8*>(Texture.pcData), static_cast<int32>(Texture.mWidth));
				}
			}
			else
			{
				const std::filesystem::path Found = Folder.FindImage(Path);
				// The canonical path makes two spellings of one file share a key. An image that
				// was not found is keyed by the name as written, so its problem is recorded once.
				Image.Key = Found.empty() ? Named : FString(Found.string());
				Image.Name = FPaths::GetBaseFilename(Named.Replace(TEXT("\\"), TEXT("/")));
				if (Found.empty()) { Image.Problem = FString::Printf(TEXT("%s is not a file inside the model's folder"), *Named); }
				else { Image.File = FString(Found.string()); }
			}
			// When the key is already known the new record is dropped, so an image keeps the name
			// it got at its first use.
			for (int32 Index = 0; Index < Out.Images.Num(); ++Index)
			{
				if (Out.Images[Index].Key == Image.Key) { return Index; }
			}
			return Out.Images.Add(MoveTemp(Image));
		}

		const aiScene& Scene;
		const FModelFolder& Folder;
		ESceneFormat Format;
		FScene& Out;
		TMap<uint32, int32> ByFileIndex;
	};

	/** One mesh of the file placed by its node, in engine space; false (with the reason) when its data are not numbers. */
	bool PlaceMesh(const aiMesh& Mesh, const aiMatrix4x4& World, const FBasis& Basis, int32 Material, FSceneMesh& Out, FString& OutError)
	{
		// The 3x3 part leaves out the node's translation, which must not affect directions.
		const aiMatrix3x3 Linear(World);
		aiMatrix3x3 NormalMatrix = Linear;
		// The inverse transpose keeps normals perpendicular under uneven scaling. With X doubled,
		// the surface direction (1, 1, 0) becomes (2, 1, 0) and the normal (1, -1, 0) becomes
		// (0.5, -1, 0); their dot product is still 0.
		NormalMatrix.Inverse().Transpose();
		// Two mirrorings cancel out: a node scaled by -1 on one axis, under glTF's basis of -1,
		// gives a positive product and counts as not mirrored.
		const bool bMirrored = Linear.Determinant() * Basis.Determinant() < 0.0f;
		Out.Material = Material;
		Out.Positions.Reserve(Mesh.mNumVertices);
		for (uint32 Vertex = 0; Vertex < Mesh.mNumVertices; ++Vertex)
		{
			// The node's transform works in the file's axes and units, so it is applied before the
			// basis; its translation is then scaled along with the point.
			const aiVector3D Point = World * Mesh.mVertices[Vertex];
			// A bad position refuses the whole import, whereas a bad normal or UV below is only
			// replaced by zero.
			if (!IsFinite(Point))
			{
				OutError = FString::Printf(TEXT("a point of the mesh %s is not a number"), UTF8_TO_TCHAR(Mesh.mName.C_Str()));
				return false;
			}
			Out.Positions.Add(Basis.Apply(Point) * Basis.Scale);
		}
		if (Mesh.HasNormals())
		{
			Out.Normals.Reserve(Mesh.mNumVertices);
			for (uint32 Vertex = 0; Vertex < Mesh.mNumVertices; ++Vertex)
			{
				aiVector3D Normal = NormalMatrix * Mesh.mNormals[Vertex];
				// Normalizing is needed because the matrix changes lengths. Swapping and negating
				// axes does not, so the result is still of unit length.
				Out.Normals.Add(IsFinite(Normal) ? Basis.Apply(Normal.NormalizeSafe()) : FVector3f::ZeroVector);
			}
		}
		// Skipped channels leave no gap: if the file fills channels 0 and 2, they become 0 and 1
		// here.
		for (uint32 Channel = 0; Channel < AI_MAX_NUMBER_OF_TEXTURECOORDS && Out.UVs.Num() < FSceneLimits::MaxUVChannels; ++Channel)
		{
			if (!Mesh.HasTextureCoords(Channel) || Mesh.mNumUVComponents[Channel] < 2) { continue; }
			TArray<FVector2f>& UVs = Out.UVs.AddDefaulted_GetRef();
			UVs.Reserve(Mesh.mNumVertices);
			for (uint32 Vertex = 0; Vertex < Mesh.mNumVertices; ++Vertex)
			{
				// Each vertex adds an entry even when its UV is unusable, which keeps the channel
				// parallel to Positions. A V of 0.25 becomes 0.75.
				const aiVector3D& UV = Mesh.mTextureCoords[Channel][Vertex];
				// The library's V runs up the image, the engine's down.
				UVs.Add(std::isfinite(UV.x) && std::isfinite(UV.y) ? FVector2f(UV.x, 1.0f - UV.y) : FVector2f::ZeroVector);
			}
		}
		if (Mesh.HasVertexColors(0))
		{
			Out.Colors.Reserve(Mesh.mNumVertices);
			for (uint32 Vertex = 0; Vertex < Mesh.mNumVertices; ++Vertex)
			{
				const aiColor4D& C = Mesh.mColors[0][Vertex];
				Out.Colors.Add(FVector4f(C.r, C.g, C.b, C.a));
			}
		}
		// ReadScene checks the triangle limit before calling, so this is at most 33,554,432 * 3 =
		// 100,663,296 and cannot overflow.
		Out.Indices.Reserve(Mesh.mNumFaces * 3);
		for (uint32 Face = 0; Face < Mesh.mNumFaces; ++Face)
		{
			const aiFace& Corners = Mesh.mFaces[Face];
			// Anything that is not a triangle is dropped, so Indices can end up empty; ReadScene
			// then removes the mesh.
			if (Corners.mNumIndices != 3) { continue; }
			// A change that mirrors turns the file's anticlockwise faces into the engine's winding; one that does not must turn them round.
			Out.Indices.Add(Corners.mIndices[0]);
			// An ordinary glTF node has a product of -1, so the corners stay 0, 1, 2; under a
			// mirrored node they become 0, 2, 1.
			Out.Indices.Add(Corners.mIndices[bMirrored ? 1 : 2]);
			Out.Indices.Add(Corners.mIndices[bMirrored ? 2 : 1]);
		}
		return true;
	}

	// A node waiting to be visited. World already includes the node's own transform, and Depth is
	// 0 at the root.
	struct FNodeVisit
	{
		const aiNode* Node;
		aiMatrix4x4 World;
		int32 Depth;
	};
}

TValueOrError<UE::Interchange::Private::FScene, FString> UE::Interchange::Private::ReadScene(const FString& File, TArray<uint8>&& Bytes, ESceneFormat Format)
{
	using namespace UE::Interchange::Private::SceneReader;
	// The declaration order matters: the file handler refers to Folder and Bytes, so both must be
	// destroyed after the importer that owns it.
	const FModelFolder Folder(FPaths::ConvertRelativePathToFull(File));
	FBoundedFiles* Files = new FBoundedFiles(Folder, Bytes);
	Assimp::Importer Importer;
	// The importer takes ownership of the handler and deletes it, so Files is only valid while
	// Importer lives and must not be deleted here.
	Importer.SetIOHandler(Files);
	// Sorting by primitive type splits mixed meshes, and this setting makes that step discard the
	// point and line parts.
	Importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
	const aiScene* Read = nullptr;
	try
	{
		// Polygons are split into triangles and the structure is validated before anything below
		// walks it. No step for handedness or flipped UVs is asked for, because PlaceMesh does
		// both and they would be applied twice.
		Read = Importer.ReadFile(Folder.GetModel().string(), aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure);
	}
	catch (const std::exception& Caught)
	{
		return MakeError(FString::Printf(TEXT("the reader failed: %s"), UTF8_TO_TCHAR(Caught.what())));
	}
	if (!Read)
	{
		// A refusal by the byte budget is the real cause when there is one, so it goes ahead of
		// the library's message.
		const FString Why = !Files->GetRefused().IsEmpty() ? Files->GetRefused() : FString(UTF8_TO_TCHAR(Importer.GetErrorString()));
		return MakeError(Why.IsEmpty() ? FString(TEXT("the reader could not read it")) : Why);
	}
	aiString ReadBy;
	// The library may recognise a file by its content whatever its extension says. The axes, units
	// and material rules below follow Format, so a mismatch would import with the wrong ones.
	if (!Read->mMetaData || !Read->mMetaData->Get("SourceAsset_Format", ReadBy) || std::strcmp(ReadBy.C_Str(), ImporterName(Format)) != 0)
	{
		return MakeError(FString::Printf(TEXT("it is not a file of its extension's format (it reads as %s)"),
			ReadBy.length ? UTF8_TO_TCHAR(ReadBy.C_Str()) : TEXT("nothing known")));
	}
	if (!Read->mRootNode) { return MakeError(FString(TEXT("it has no scene"))); }

	const FBasis Basis = BasisOf(*Read, Format);
	FScene Scene;
	// The reader adds materials and images to Scene through a reference, so Scene is moved out
	// only after the walk is done.
	FMaterialReader Materials(*Read, Folder, Format, Scene);
	int64 Triangles = 0;
	// An explicit stack replaces recursion, so a deeply nested file cannot exhaust the call stack.
	TArray<FNodeVisit> Pending{{Read->mRootNode, Read->mRootNode->mTransformation, 0}};
	while (!Pending.IsEmpty())
	{
		// The visit is taken by value because the pushes below may reallocate the array.
		const FNodeVisit Visit = Pending.Pop();
		// The root has depth 0, so nodes up to 256 levels below it are accepted and the next level
		// is refused.
		if (Visit.Depth > FSceneLimits::MaxNodeDepth) { return MakeError(FString::Printf(TEXT("its nodes nest deeper than %d"), FSceneLimits::MaxNodeDepth)); }
		for (uint32 Index = 0; Index < Visit.Node->mNumMeshes; ++Index)
		{
			const uint32 MeshIndex = Visit.Node->mMeshes[Index];
			if (MeshIndex >= Read->mNumMeshes || !Read->mMeshes[MeshIndex]) { continue; }
			const aiMesh& Mesh = *Read->mMeshes[MeshIndex];
			if (!(Mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || Mesh.mNumFaces == 0) { continue; }
			// Triangles count once per placement, since each placement gets its own copy: a mesh
			// of one million placed by 40 nodes counts as 40 million and is refused. The check
			// comes before PlaceMesh allocates anything.
			Triangles += Mesh.mNumFaces;
			if (Triangles > FSceneLimits::MaxTriangles)
			{
				return MakeError(FString::Printf(TEXT("it holds more than %lld triangles"), static_cast<long long>(FSceneLimits::MaxTriangles)));
			}
			FString Error;
			// The reference stays good through the call below, because Materials.Use adds to the
			// scene's materials and images but not to its meshes.
			FSceneMesh& Placed = Scene.Meshes.AddDefaulted_GetRef();
			if (!PlaceMesh(Mesh, Visit.World, Basis, Materials.Use(Mesh.mMaterialIndex), Placed, Error)) { return MakeError(Error); }
			// Placed is the last element, so Pop removes exactly the mesh that turned out empty.
			if (Placed.Indices.IsEmpty()) { Scene.Meshes.Pop(); }
		}
		// Children are pushed last to first so that they are popped in the file's order, and the
		// scene's meshes follow the node tree depth first.
		for (uint32 Child = Visit.Node->mNumChildren; Child-- > 0;)
		{
			// The parent's matrix stands on the left, so a point goes through the child's
			// transform first and then through its ancestors'.
			if (const aiNode* Node = Visit.Node->mChildren[Child]) { Pending.Push({Node, Visit.World * Node->mTransformation, Visit.Depth + 1}); }
		}
	}
	// A file with only points, lines or empty nodes reads without error but leaves nothing to
	// build, so it is refused here.
	if (Scene.Meshes.IsEmpty()) { return MakeError(FString(TEXT("it holds no triangles"))); }
	return MakeValue(MoveTemp(Scene));
}
