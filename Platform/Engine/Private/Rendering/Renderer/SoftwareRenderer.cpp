// Mesa's off-screen context draws into a buffer of our own (BGRA, rows from the top), which is what
// an FColor array holds. The GL 3.3 core profile is asked for: the sky's program and the surfaces'
// variants, vertex arrays per mesh and one texture per baked look. Mesa is loaded when the first
// picture is asked for, so a machine without it runs everything but pictures, which fail.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>

#include <atomic>
#include <dlfcn.h>
#include <string>

#include "Rendering/Renderer/SoftwareRenderer.h"

#include "EngineLog.h"
#include "Materials/Material.h"
#include "Materials/MaterialEvaluator.h"
#include "HAL/PlatformProcess.h"
#include "Misc/ScopeLock.h"
#include "Rendering/Renderer/MaterialLooks.h"
#include "Rendering/Renderer/SceneCollector.h"
#include "Rendering/SceneRendering.h"
#include "Testing/RenderingTesting.h"
#include "UObject/WorkWhileLoopRuns.h"

namespace Tesku::Private::SoftwareRenderer
{
	// Every function of Mesa the renderer calls, found in the library when it is loaded.
#define TESKU_MESA_FUNCTIONS(X) \
	X(OSMesaCreateContextAttribs) \
	X(OSMesaDestroyContext) \
	X(OSMesaGetIntegerv) \
	X(OSMesaMakeCurrent) \
	X(OSMesaPixelStore) \
	X(glActiveTexture) \
	X(glAttachShader) \
	X(glBindBuffer) \
	X(glBindTexture) \
	X(glBindVertexArray) \
	X(glBufferData) \
	X(glClear) \
	X(glClearColor) \
	X(glClearDepth) \
	X(glCompileShader) \
	X(glCreateProgram) \
	X(glCreateShader) \
	X(glCullFace) \
	X(glDeleteBuffers) \
	X(glDeleteProgram) \
	X(glDeleteShader) \
	X(glDeleteTextures) \
	X(glDeleteVertexArrays) \
	X(glDepthFunc) \
	X(glDepthMask) \
	X(glDisable) \
	X(glDrawArrays) \
	X(glDrawElements) \
	X(glEnable) \
	X(glEnableVertexAttribArray) \
	X(glFinish) \
	X(glFrontFace) \
	X(glGenBuffers) \
	X(glGenTextures) \
	X(glGenVertexArrays) \
	X(glGenerateMipmap) \
	X(glGetProgramInfoLog) \
	X(glGetProgramiv) \
	X(glGetShaderInfoLog) \
	X(glGetShaderiv) \
	X(glGetUniformLocation) \
	X(glLinkProgram) \
	X(glPixelStorei) \
	X(glPolygonMode) \
	X(glShaderSource) \
	X(glTexImage2D) \
	X(glTexParameteri) \
	X(glUniform1f) \
	X(glUniform1fv) \
	X(glUniform1i) \
	X(glUniform1iv) \
	X(glUniform2f) \
	X(glUniform3f) \
	X(glUniform3fv) \
	X(glUniformMatrix3fv) \
	X(glUniformMatrix4fv) \
	X(glUseProgram) \
	X(glVertexAttribPointer) \
	X(glViewport)

	struct FMesaApi
	{
#define TESKU_MESA_MEMBER(Name) decltype(&::Name) Name = nullptr;
		TESKU_MESA_FUNCTIONS(TESKU_MESA_MEMBER)
#undef TESKU_MESA_MEMBER
		void* Library = nullptr;

		/** Loads the first library of the names that has every function; false, with what was missing, when none has. */
		bool Load(TConstArrayView<const char*> Names, FString& OutError)
		{
			if (Library) { return true; }
			for (const char* Name : Names)
			{
				void* Found = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
				if (!Found)
				{
					OutError = FString::Printf(TEXT("%s could not be loaded (Debian's libosmesa6 holds it)"), UTF8_TO_TCHAR(Name));
					continue;
				}
				bool bComplete = true;
#define TESKU_MESA_LOAD(Function) \
				Function = reinterpret_cast<decltype(Function)>(dlsym(Found, #Function)); \
				if (!Function && bComplete) \
				{ \
					OutError = FString::Printf(TEXT("%s has no %s"), UTF8_TO_TCHAR(Name), TEXT(#Function)); \
					bComplete = false; \
				}
				TESKU_MESA_FUNCTIONS(TESKU_MESA_LOAD)
#undef TESKU_MESA_LOAD
				if (bComplete)
				{
					// Mesa stays loaded for the process: its threads and exit handlers outlive any context.
					Library = Found;
					return true;
				}
				dlclose(Found);
			}
			return false;
		}
	};
#undef TESKU_MESA_FUNCTIONS

	FMesaApi Mesa;
}

namespace Tesku::Private::SoftwareRenderer
{
	using namespace UE::Engine::Private;

	constexpr int32 MaxDirectionalLights = 4;
	constexpr int32 MaxLocalLights = 8;
	/** Copies kept for meshes and looks not drawn lately are dropped past these sizes, least recently drawn first. */
	constexpr int64 MeshBudgetBytes = 1024ll * 1024 * 1024;
	constexpr int64 LookBudgetBytes = 512ll * 1024 * 1024;
	/** A frame buffer larger than this is let go after its picture. */
	constexpr int64 KeptFrameBytes = 64ll * 1024 * 1024;
	/**
	 * A frame's cost on one core, in triangles: Mesa draws about 5,000 triangles or fills about
	 * 20,000 pixels a millisecond, so a pixel counts as a quarter of a triangle.
	 */
	int64 FrameCost(int64 Triangles, FIntPoint Size) { return Triangles + (int64)Size.X * Size.Y / 4; }
	/** Frames that cost this much or more (about 20 ms on one core) are drawn on a worker while the game thread runs the loop. */
	constexpr int64 LoopRunsDuringDrawCost = 100000;
	std::atomic<int64> GLoopRunsDuringDrawCost{LoopRunsDuringDrawCost};
	std::atomic<int32> GFramesDrawnWhileLoopRan{0};
	FCriticalSection GWorkerHookLock;
	TFunction<void()> GBeforeWorkerDraws;

	TFunction<void()> WorkerDrawHook()
	{
		FScopeLock Guard(&GWorkerHookLock);
		return GBeforeWorkerDraws;
	}

	const char* const MeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 InPosition;
layout(location = 1) in vec3 InNormal;
layout(location = 2) in vec2 InUV;
uniform mat4 uModelView;
uniform mat3 uNormalMatrix;
uniform mat4 uProjection;
out vec3 vViewPos;
out vec3 vNormal;
out vec2 vUV;
void main()
{
	vec4 P = uModelView * vec4(InPosition, 1.0);
	vViewPos = P.xyz;
	vNormal = uNormalMatrix * InNormal;
	vUV = InUV;
	gl_Position = uProjection * P;
}
)";

	const char* const CommonFunctions = R"(
vec3 Tonemap(vec3 X) { X = max(X, vec3(0.0)); return clamp((X * (2.51 * X + 0.03)) / (X * (2.43 * X + 0.59) + 0.14), 0.0, 1.0); }
vec3 Encode(vec3 C) { C = clamp(C, 0.0, 1.0); return mix(C * 12.92, 1.055 * pow(C, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), C)); }
)";

	const char* const MeshFragmentShader = R"(
in vec3 vViewPos;
in vec3 vNormal;
in vec2 vUV;
uniform int uShading;
uniform vec3 uConstant;
#if TEXTURED
uniform sampler2D uTexture;
uniform vec3 uTint;
#endif
uniform int uUnlitMaterial;
uniform int uPerspective;
uniform mat3 uViewToWorld;
uniform vec3 uDirectionalToLight[4];
uniform vec3 uDirectionalColour[4];
uniform vec3 uLocalPosition[8];
uniform vec3 uLocalColour[8];
uniform float uLocalRadius[8];
uniform vec3 uLocalForward[8];
uniform int uLocalOneSided[8];
uniform vec3 uSkyUp;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform float uExposure;
uniform int uLinearOutput;
out vec4 oColour;
void main()
{
#if TEXTURED
	vec3 Surface = texture(uTexture, vUV).rgb * uTint;
#else
	vec3 Surface = uConstant;
#endif
#if FLAT
	// A mesh without normals is lit face by face, each face turned towards the eye.
	vec3 ToEye = uPerspective != 0 ? normalize(-vViewPos) : vec3(0.0, 0.0, 1.0);
	vec3 N = cross(dFdx(vViewPos), dFdy(vViewPos));
	N = dot(N, N) > 1e-20 ? normalize(N) : ToEye;
	if (dot(N, ToEye) < 0.0) { N = -N; }
#else
	vec3 N = normalize(vNormal);
	if (!gl_FrontFacing) { N = -N; }
#endif
	// Mesa runs every branch, so each view's colour is worked out in one place and encoded once.
	vec3 C = Surface;
	bool bRaw = uShading == 3 || uShading == 4;
	if (uShading == 4) { C = uViewToWorld * N * 0.5 + 0.5; }
	else if (uShading == 5) { C = uConstant; }
	else if (uShading == 0 || uShading == 2)
	{
		if (uUnlitMaterial == 0 || uShading == 2)
		{
			vec3 Albedo = uShading == 2 ? vec3(0.5) : Surface;
			vec3 Light = mix(uAmbientGround, uAmbientSky, dot(N, uSkyUp) * 0.5 + 0.5);
			// Loops of a fixed length over lights padded with black ones: Mesa unrolls them, where a
			// loop to a uniform count costs a gather per light.
			for (int I = 0; I < 4; ++I) { Light += uDirectionalColour[I] * max(dot(N, uDirectionalToLight[I]), 0.0); }
#if LOCAL_LIGHTS
			for (int I = 0; I < 8; ++I)
			{
				vec3 D = uLocalPosition[I] - vViewPos;
				float Distance = length(D);
				vec3 L = D / max(Distance, 1e-3);
				float Reach = Distance / uLocalRadius[I];
				float Window = clamp(1.0 - Reach * Reach * Reach * Reach, 0.0, 1.0);
				float Metres = Distance * 0.01;
				float Falloff = Window * Window / max(Metres * Metres, 1e-4);
				if (uLocalOneSided[I] != 0) { Falloff *= max(dot(-L, uLocalForward[I]), 0.0); }
				Light += uLocalColour[I] * Falloff * max(dot(N, L), 0.0);
			}
#endif
			C = Albedo * Light * uExposure;
			if (uLinearOutput == 0) { C = Tonemap(C); }
		}
	}
	C = clamp(C, 0.0, 1.0);
	oColour = vec4(bRaw || uLinearOutput != 0 ? C : Encode(C), 1.0);
}
)";

	const char* const SkyVertexShader = R"(#version 330 core
out vec2 vNdc;
void main()
{
	vec2 P = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
	vNdc = P;
	// On the far plane: drawn after the surfaces, it fills only what they left empty.
	gl_Position = vec4(P, 1.0, 1.0);
}
)";

	// The same sky as the sky light's colours are read from (the collector's atmosphere colours).
	const char* const SkyFragmentShader = R"(
in vec2 vNdc;
uniform mat3 uViewToWorld;
uniform vec2 uTanHalf;
uniform int uPerspective;
uniform vec3 uToSun;
uniform vec3 uSunColour;
uniform float uSkyScale;
uniform int uLinearOutput;
out vec4 oColour;
vec3 Atmosphere(float E)
{
	vec3 Zenith = vec3(0.10, 0.24, 0.62);
	vec3 Horizon = vec3(0.55, 0.68, 0.88);
	vec3 Ground = vec3(0.22, 0.21, 0.20);
	if (E < 0.0) { return mix(Horizon, Ground, min(-E * 8.0, 1.0)); }
	return mix(Horizon, Zenith, sqrt(min(E, 1.0)));
}
void main()
{
	vec3 ViewDir = uPerspective != 0 ? normalize(vec3(vNdc * uTanHalf, -1.0)) : vec3(0.0, 0.0, -1.0);
	vec3 World = uViewToWorld * ViewDir;
	float Sun = max(dot(World, uToSun), 0.0);
	vec3 C = (Atmosphere(World.z) + uSunColour * (pow(Sun, 800.0) * 4.0 + pow(Sun, 12.0) * 0.15)) * uSkyScale;
	oColour = vec4(uLinearOutput != 0 ? clamp(C, 0.0, 1.0) : Encode(Tonemap(C)), 1.0);
}
)";

	struct FMeshUniforms
	{
		GLint ModelView, NormalMatrix, Projection, Shading, Constant, Texture, UnlitMaterial, Perspective, ViewToWorld;
		GLint DirectionalToLight, DirectionalColour, LocalPosition, LocalColour, LocalRadius, LocalForward, LocalOneSided;
		GLint SkyUp, AmbientSky, AmbientGround, Exposure, LinearOutput, Tint;
	};

	struct FSkyUniforms
	{
		GLint ViewToWorld, TanHalf, Perspective, ToSun, SunColour, SkyScale, LinearOutput;
	};

	struct FSurfaceProgram
	{
		GLuint Program = 0;
		FMeshUniforms U = {};
		/** The frame whose uniforms it holds. */
		uint64 Frame = 0;
		bool bFailed = false;
	};

	struct FGLMesh
	{
		GLuint VertexArray = 0;
		GLuint Vertices = 0;
		GLuint Indices = 0;
		TArray<FPrimitiveMeshData::FSection> Sections;
		/** No normals: the surface program works them out face by face. */
		bool bFlat = false;
		uint64 Version = 0;
		uint64 LastFrame = 0;
		int64 Bytes = 0;

		void Release()
		{
			if (Vertices) { Mesa.glDeleteBuffers(1, &Vertices); }
			if (Indices) { Mesa.glDeleteBuffers(1, &Indices); }
			if (VertexArray) { Mesa.glDeleteVertexArrays(1, &VertexArray); }
			Vertices = Indices = VertexArray = 0;
		}
	};

	struct FGLLook
	{
		GLuint Texture = 0;
		FLinearColor Constant = FLinearColor::Black;
		/** What the texture is multiplied by where it is drawn (a tint its instance gives). */
		FLinearColor Tint = FLinearColor::White;
		bool bTwoSided = false;
		bool bUnlitShading = false;
		/** Kept in place of a tinted look whose pixels went past 1: the material is baked whole. */
		bool bPastOne = false;
		/** The key it is kept by: where the drawing finds its texture. */
		uint64 Key = 0;
		uint64 LastFrame = 0;
		int64 Bytes = 0;

		void Release()
		{
			if (Texture) { Mesa.glDeleteTextures(1, &Texture); }
			Texture = 0;
		}
	};

	GLuint CompileShader(GLenum Kind, const char* Prelude, const char* Source, FString& OutError)
	{
		const GLuint Shader = Mesa.glCreateShader(Kind);
		const char* Parts[2] = {Prelude, Source};
		Mesa.glShaderSource(Shader, 2, Parts, nullptr);
		Mesa.glCompileShader(Shader);
		GLint Ok = 0;
		Mesa.glGetShaderiv(Shader, GL_COMPILE_STATUS, &Ok);
		if (!Ok)
		{
			char Log[2048] = {};
			Mesa.glGetShaderInfoLog(Shader, sizeof(Log) - 1, nullptr, Log);
			OutError = UTF8_TO_TCHAR(Log);
			Mesa.glDeleteShader(Shader);
			return 0;
		}
		return Shader;
	}

	GLuint LinkProgram(const char* VertexSource, const char* FragmentSource, const char* Defines, FString& OutError)
	{
		const GLuint Vertex = CompileShader(GL_VERTEX_SHADER, "", VertexSource, OutError);
		const std::string Prelude = std::string("#version 330 core\n") + Defines + CommonFunctions;
		const GLuint Fragment = Vertex ? CompileShader(GL_FRAGMENT_SHADER, Prelude.c_str(), FragmentSource, OutError) : 0;
		if (!Vertex || !Fragment)
		{
			if (Vertex) { Mesa.glDeleteShader(Vertex); }
			return 0;
		}
		const GLuint Program = Mesa.glCreateProgram();
		Mesa.glAttachShader(Program, Vertex);
		Mesa.glAttachShader(Program, Fragment);
		Mesa.glLinkProgram(Program);
		Mesa.glDeleteShader(Vertex);
		Mesa.glDeleteShader(Fragment);
		GLint Ok = 0;
		Mesa.glGetProgramiv(Program, GL_LINK_STATUS, &Ok);
		if (!Ok)
		{
			char Log[2048] = {};
			Mesa.glGetProgramInfoLog(Program, sizeof(Log) - 1, nullptr, Log);
			OutError = UTF8_TO_TCHAR(Log);
			Mesa.glDeleteProgram(Program);
			return 0;
		}
		return Program;
	}

	/** A GL column-major 4x4 matrix. */
	struct FGLMatrix
	{
		float M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		void Set(int32 Row, int32 Column, double Value) { M[Column * 4 + Row] = (float)Value; }
	};

	/** World vectors into the GL view's axes: x right, y up, z back towards the camera. */
	FVector ToView(const FRenderView& View, const FVector& World)
	{
		return FVector(FVector::DotProduct(World, View.Right), FVector::DotProduct(World, View.Up), -FVector::DotProduct(World, View.Forward));
	}

	void ViewToWorldMatrix(const FRenderView& View, float Out[9])
	{
		const FVector Columns[3] = {View.Right, View.Up, -View.Forward};
		for (int32 Column = 0; Column < 3; ++Column)
		{
			for (int32 Row = 0; Row < 3; ++Row) { Out[Column * 3 + Row] = (float)Columns[Column][Row]; }
		}
	}

	/** The model-view matrix of a placed mesh, its normal matrix, and whether it mirrors (turning the winding over). */
	bool PlaceMatrices(const FRenderView& View, const FTransform& Place, FGLMatrix& OutModelView, float OutNormal[9])
	{
		FVector Columns[3];
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			FVector Unit = FVector::ZeroVector;
			Unit[Axis] = 1.0;
			Columns[Axis] = ToView(View, Place.TransformVector(Unit));
		}
		const FVector Origin = ToView(View, Place.GetLocation() - View.Location);
		for (int32 Row = 0; Row < 3; ++Row)
		{
			for (int32 Column = 0; Column < 3; ++Column) { OutModelView.Set(Row, Column, Columns[Column][Row]); }
			OutModelView.Set(Row, 3, Origin[Row]);
		}
		// The inverse transpose keeps normals at right angles to scaled surfaces.
		const FVector& A = Columns[0];
		const FVector& B = Columns[1];
		const FVector& C = Columns[2];
		const FVector Cofactors[3] = {FVector::CrossProduct(B, C), FVector::CrossProduct(C, A), FVector::CrossProduct(A, B)};
		const double Det = FVector::DotProduct(A, Cofactors[0]);
		const double Inverse = FMath::Abs(Det) > 1e-30 ? 1.0 / Det : 0.0;
		for (int32 Column = 0; Column < 3; ++Column)
		{
			for (int32 Row = 0; Row < 3; ++Row) { OutNormal[Column * 3 + Row] = (float)(Cofactors[Column][Row] * Inverse); }
		}
		return Place.GetDeterminant() < 0.0;
	}

	/** Whether any part of the box may be in the view (it is not wholly beyond one side of the frustum). */
	bool MayBeSeen(const FBox& Box, const FRenderView& View, const FGLMatrix& Projection)
	{
		if (!Box.IsValid) { return true; }
		int32 Outside[6] = {0, 0, 0, 0, 0, 0};
		for (int32 Corner = 0; Corner < 8; ++Corner)
		{
			const FVector Point((Corner & 1) ? Box.Max.X : Box.Min.X, (Corner & 2) ? Box.Max.Y : Box.Min.Y, (Corner & 4) ? Box.Max.Z : Box.Min.Z);
			const FVector V = ToView(View, Point - View.Location);
			double Clip[4];
			for (int32 Row = 0; Row < 4; ++Row)
			{
				Clip[Row] = Projection.M[0 * 4 + Row] * V.X + Projection.M[1 * 4 + Row] * V.Y + Projection.M[2 * 4 + Row] * V.Z + Projection.M[3 * 4 + Row];
			}
			for (int32 Axis = 0; Axis < 3; ++Axis)
			{
				if (Clip[Axis] < -Clip[3]) { ++Outside[Axis * 2]; }
				if (Clip[Axis] > Clip[3]) { ++Outside[Axis * 2 + 1]; }
			}
		}
		for (const int32 Count : Outside)
		{
			if (Count == 8) { return false; }
		}
		return true;
	}

	FGLMatrix ProjectionMatrix(const FRenderView& View, double Near, double Far)
	{
		FGLMatrix P;
		const double Aspect = View.Size.Y > 0 ? (double)View.Size.X / View.Size.Y : 1.0;
		if (View.bPerspective)
		{
			const double Fx = 1.0 / FMath::Tan(FMath::DegreesToRadians(View.FOVDegrees) * 0.5);
			P.Set(0, 0, Fx);
			P.Set(1, 1, Fx * Aspect);
			P.Set(2, 2, (Far + Near) / (Near - Far));
			P.Set(2, 3, 2.0 * Far * Near / (Near - Far));
			P.Set(3, 2, -1.0);
			P.Set(3, 3, 0.0);
		}
		else
		{
			const double Sx = 2.0 / View.OrthoWidth;
			P.Set(0, 0, Sx);
			P.Set(1, 1, Sx * Aspect);
			P.Set(2, 2, -2.0 / (Far - Near));
			P.Set(2, 3, -(Far + Near) / (Far - Near));
		}
		return P;
	}

	/** Drops the copies least recently drawn (never one of this frame) until the kept bytes fit the budget; their GL objects go to OutReleased. */
	template <typename KeyType, typename CopyType>
	void TrimLeastRecent(TMap<KeyType, CopyType>& Map, int64& Bytes, int64 Budget, uint64 FrameNumber, TArray<CopyType>& OutReleased)
	{
		while (Bytes > Budget)
		{
			const KeyType* Oldest = nullptr;
			uint64 OldestFrame = MAX_uint64;
			for (const TPair<KeyType, CopyType>& Pair : Map)
			{
				if (Pair.Value.LastFrame != FrameNumber && Pair.Value.LastFrame < OldestFrame)
				{
					OldestFrame = Pair.Value.LastFrame;
					Oldest = &Pair.Key;
				}
			}
			if (!Oldest) { return; }
			const KeyType Key = *Oldest;
			CopyType& Copy = Map[Key];
			Bytes -= Copy.Bytes;
			OutReleased.Add(Copy);
			Map.Remove(Key);
		}
	}

	/**
	 * Normals where a mesh has some but not all: the zero ones get the area-weighted normals of
	 * the faces around them. A mesh with none keeps none (it is lit face by face).
	 */
	void FillMissingNormals(const FPrimitiveMeshData& Data, TArray<FVector3f>& InOutNormals)
	{
		int32 Missing = 0;
		for (const FVector3f& Normal : InOutNormals) { Missing += Normal.SizeSquared() < 1e-12f ? 1 : 0; }
		if (Missing == InOutNormals.Num()) { InOutNormals.Reset(); }
		if (Missing == 0 || InOutNormals.IsEmpty()) { return; }
		TArray<FVector3f> Faces;
		Faces.SetNumZeroed(InOutNormals.Num());
		const int32 NumVertices = Data.Positions.Num();
		for (int32 Index = 0; Index + 2 < Data.Indices.Num(); Index += 3)
		{
			const uint32 A = Data.Indices[Index], B = Data.Indices[Index + 1], C = Data.Indices[Index + 2];
			if (A >= (uint32)NumVertices || B >= (uint32)NumVertices || C >= (uint32)NumVertices) { continue; }
			// The engine's winding: (C - A) x (B - A) points out of the face.
			const FVector3f Face = FVector3f::CrossProduct(Data.Positions[C] - Data.Positions[A], Data.Positions[B] - Data.Positions[A]);
			Faces[A] += Face;
			Faces[B] += Face;
			Faces[C] += Face;
		}
		for (int32 Index = 0; Index < InOutNormals.Num(); ++Index)
		{
			if (InOutNormals[Index].SizeSquared() < 1e-12f) { InOutNormals[Index] = Faces[Index].GetSafeNormal(); }
		}
	}

	/** A mipmapped, repeating texture of BGRA pixels. */
	GLuint MakeTexture(const FColor* Pixels, FIntPoint Size, bool bSRGB)
	{
		GLuint Texture = 0;
		Mesa.glGenTextures(1, &Texture);
		Mesa.glBindTexture(GL_TEXTURE_2D, Texture);
		Mesa.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
		Mesa.glTexImage2D(GL_TEXTURE_2D, 0, bSRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, Size.X, Size.Y, 0, GL_BGRA, GL_UNSIGNED_BYTE, Pixels);
		Mesa.glGenerateMipmap(GL_TEXTURE_2D);
		Mesa.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
		Mesa.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		Mesa.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
		Mesa.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
		return Texture;
	}

	void SetVector(GLint Location, const FVector& V) { Mesa.glUniform3f(Location, (float)V.X, (float)V.Y, (float)V.Z); }
	void SetColour(GLint Location, const FLinearColor& C) { Mesa.glUniform3f(Location, C.R, C.G, C.B); }
}

namespace UE::Engine::Private
{
	using namespace Tesku::Private::SoftwareRenderer;

	struct FSoftwareRenderer::FDevice
	{
		OSMesaContext Context = nullptr;
		TArray<FColor> Frame;
		FIntPoint FrameSize = FIntPoint(0, 0);
		GLint MaxWidth = 0;
		GLint MaxHeight = 0;
		/**
		 * The surfaces' programs, with or without a texture, normals of the mesh's own and local
		 * lights (Mesa runs every branch of a shader, so a sample not taken still costs): each
		 * compiled when first drawn with.
		 */
		FSurfaceProgram Surfaces[8];
		GLuint SkyProgram = 0;
		GLuint EmptyVertexArray = 0;
		FSkyUniforms SkyU = {};
		TMap<FWeakObjectPtr, FGLMesh> Meshes;
		int64 MeshBytes = 0;
		TMap<uint64, FGLLook> Looks;
		int64 LookBytes = 0;
		uint64 FrameNumber = 0;
		/** Looks baked in the frame being drawn. */
		int32 LooksBaked = 0;

		/**
		 * A frame is made ready in two halves: what reads the engine's objects (mesh data, material
		 * looks, which copies are kept) where the picture is asked for, and the GL work after it,
		 * which reads only what the first half left here. The GL half may run on a worker while the
		 * game thread goes on; nothing else touches the device until it has ended.
		 */
		struct FMeshUpload
		{
			/** Of the kept copy, or INDEX_NONE with TransientIndex. */
			FWeakObjectPtr Key;
			int32 TransientIndex = INDEX_NONE;
			TArray<float> Vertices;
			TArray<uint32> Indices;
		};
		struct FLookUpload
		{
			uint64 Key = 0;
			TArray<FColor> Pixels;
			FIntPoint Size = FIntPoint(0, 0);
			bool bSRGB = true;
		};
		TArray<FMeshUpload> MeshUploads;
		TArray<FLookUpload> LookUploads;
		/** Copies dropped by the first half, whose GL objects the second lets go. */
		TArray<FGLMesh> ReleasedMeshes;
		TArray<FGLLook> ReleasedLooks;
		/** A GL half is running on a worker. */
		std::atomic<bool> bDrawing{false};

		/** Blocks until no GL half runs on a worker (a picture asked for during another's loop passes). */
		void WaitForDrawing() const
		{
			while (bDrawing.load()) { FPlatformProcess::Sleep(0.0005f); }
		}

		/** Makes the GL objects of the first half's new copies and lets go of the dropped ones. */
		void UploadPending(TArray<FGLMesh>& Transient)
		{
			for (FGLMesh& Mesh : ReleasedMeshes) { Mesh.Release(); }
			for (FGLLook& Look : ReleasedLooks) { Look.Release(); }
			ReleasedMeshes.Reset();
			ReleasedLooks.Reset();
			for (FMeshUpload& Upload : MeshUploads)
			{
				FGLMesh* Mesh = Upload.TransientIndex != INDEX_NONE ? &Transient[Upload.TransientIndex] : Meshes.Find(Upload.Key);
				if (Mesh) { UploadBuffers(Upload.Vertices, Upload.Indices, *Mesh); }
			}
			MeshUploads.Reset();
			for (FLookUpload& Upload : LookUploads)
			{
				if (FGLLook* Look = Looks.Find(Upload.Key)) { Look->Texture = MakeTexture(Upload.Pixels.GetData(), Upload.Size, Upload.bSRGB); }
			}
			LookUploads.Reset();
		}

		bool MakeCurrent(FIntPoint Size)
		{
			if (Size != FrameSize || Frame.Num() != Size.X * Size.Y)
			{
				TArray<FColor> NewFrame;
				NewFrame.SetNumZeroed(Size.X * Size.Y);
				// The context moves to the new buffer before the old one goes.
				if (!Mesa.OSMesaMakeCurrent(Context, NewFrame.GetData(), GL_UNSIGNED_BYTE, Size.X, Size.Y)) { return false; }
				Frame = MoveTemp(NewFrame);
				FrameSize = Size;
			}
			else if (!Mesa.OSMesaMakeCurrent(Context, Frame.GetData(), GL_UNSIGNED_BYTE, Size.X, Size.Y)) { return false; }
			Mesa.OSMesaPixelStore(OSMESA_Y_UP, 0);
			return true;
		}

		void Release()
		{
			if (!Context) { return; }
			MakeCurrent(FIntPoint(1, 1));
			for (FGLMesh& Mesh : ReleasedMeshes) { Mesh.Release(); }
			for (FGLLook& Look : ReleasedLooks) { Look.Release(); }
			ReleasedMeshes.Reset();
			ReleasedLooks.Reset();
			MeshUploads.Reset();
			LookUploads.Reset();
			for (TPair<FWeakObjectPtr, FGLMesh>& Mesh : Meshes) { Mesh.Value.Release(); }
			for (TPair<uint64, FGLLook>& Look : Looks) { Look.Value.Release(); }
			Meshes.Reset();
			Looks.Reset();
			for (FSurfaceProgram& Surface : Surfaces)
			{
				if (Surface.Program) { Mesa.glDeleteProgram(Surface.Program); }
				Surface = FSurfaceProgram();
			}
			if (SkyProgram) { Mesa.glDeleteProgram(SkyProgram); }
			if (EmptyVertexArray) { Mesa.glDeleteVertexArrays(1, &EmptyVertexArray); }

			Mesa.OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
			Mesa.OSMesaDestroyContext(Context);
			Context = nullptr;
			Frame.Empty();
			FrameSize = FIntPoint(0, 0);
		}

		bool Compile(FString& OutError)
		{
			SkyProgram = LinkProgram(SkyVertexShader, SkyFragmentShader, "", OutError);
			if (!SkyProgram || !SurfaceFor(0, &OutError)) { return false; }
			Mesa.glGenVertexArrays(1, &EmptyVertexArray);
			const auto S = [this](const char* Name) { return Mesa.glGetUniformLocation(SkyProgram, Name); };
			SkyU = {S("uViewToWorld"), S("uTanHalf"), S("uPerspective"), S("uToSun"), S("uSunColour"), S("uSkyScale"), S("uLinearOutput")};
			WarmUp();
			return true;
		}

		/**
		 * Mesa compiles code the first time a context builds a texture's mips for a format, and
		 * the first time it draws with a program in a state (the surfaces' depth test, a look's
		 * texture): done here, once per context, so the first picture after a change does not wait
		 * on it. The draws are of an empty triangle into the 1 x 1 buffer.
		 */
		void WarmUp()
		{
			TArray<FColor> Texels;
			Texels.Init(FColor::White, 64 * 64);
			Mesa.glEnable(GL_DEPTH_TEST);
			Mesa.glDepthFunc(GL_LEQUAL);
			Mesa.glDepthMask(GL_TRUE);
			Mesa.glDisable(GL_BLEND);
			Mesa.glActiveTexture(GL_TEXTURE0);
			Mesa.glBindVertexArray(EmptyVertexArray);
			for (const bool bSRGB : {true, false})
			{
				GLuint Texture = MakeTexture(Texels.GetData(), FIntPoint(64, 64), bSRGB);
				for (const int32 Variant : {0, 1})
				{
					if (const FSurfaceProgram* Surface = SurfaceFor(Variant))
					{
						Mesa.glUseProgram(Surface->Program);
						Mesa.glDrawArrays(GL_TRIANGLES, 0, 3);
					}
				}
				Mesa.glDeleteTextures(1, &Texture);
			}
			Mesa.glUseProgram(SkyProgram);
			Mesa.glDrawArrays(GL_TRIANGLES, 0, 3);
			Mesa.glUseProgram(0);
			Mesa.glBindVertexArray(0);
			Mesa.glFinish();
		}

		/** The surface program of a variant (1: textured, 2: flat, 4: local lights), compiled on first use; null when it does not compile. */
		FSurfaceProgram* SurfaceFor(int32 Variant, FString* OutError = nullptr)
		{
			FSurfaceProgram& Surface = Surfaces[Variant];
			if (!Surface.Program && !Surface.bFailed)
			{
				const std::string Defines = std::string("#define TEXTURED ") + ((Variant & 1) ? "1" : "0") + "\n#define FLAT " + ((Variant & 2) ? "1" : "0")
					+ "\n#define LOCAL_LIGHTS " + ((Variant & 4) ? "1" : "0") + "\n";
				FString Error;
				Surface.Program = LinkProgram(MeshVertexShader, MeshFragmentShader, Defines.c_str(), Error);
				if (!Surface.Program)
				{
					Surface.bFailed = true;
					UE_LOG(LogEngine, Warning, TEXT("The software renderer's surface program %d did not compile: %s"), Variant, *Error);
					if (OutError) { *OutError = Error; }
					return nullptr;
				}
				const GLuint Program = Surface.Program;
				const auto U = [Program](const char* Name) { return Mesa.glGetUniformLocation(Program, Name); };
				Surface.U = {U("uModelView"), U("uNormalMatrix"), U("uProjection"), U("uShading"), U("uConstant"), U("uTexture"), U("uUnlitMaterial"),
					U("uPerspective"), U("uViewToWorld"), U("uDirectionalToLight"), U("uDirectionalColour"), U("uLocalPosition"), U("uLocalColour"), U("uLocalRadius"), U("uLocalForward"), U("uLocalOneSided"), U("uSkyUp"), U("uAmbientSky"),
					U("uAmbientGround"), U("uExposure"), U("uLinearOutput"), U("uTint")};
			}
			return Surface.Program ? &Surface : nullptr;
		}

		/**
		 * The mesh's copy (first half): kept by source and version, or made for this frame only
		 * (Transient, its index in OutTransientIndex). A new one gets its GL objects in the second half.
		 */
		const FGLMesh* MeshFor(const FPrimitiveSceneProxy& Proxy, TArray<FGLMesh>& Transient, int32& OutTransientIndex)
		{
			OutTransientIndex = INDEX_NONE;
			const bool bKept = Proxy.MeshSource.IsValid();
			if (bKept)
			{
				FGLMesh* Found = Meshes.Find(Proxy.MeshSource);
				if (Found && Found->Version == Proxy.MeshVersion)
				{
					Found->LastFrame = FrameNumber;
					return Found;
				}
				if (Found)
				{
					MeshBytes -= Found->Bytes;
					ReleasedMeshes.Add(*Found);
					Meshes.Remove(Proxy.MeshSource);
				}
			}
			FPrimitiveMeshData Data;
			if (Proxy.BuildMesh) { Proxy.BuildMesh(Data); }
			FGLMesh Mesh;
			FMeshUpload Upload;
			if (!Prepare(Data, Mesh, Upload.Vertices, Upload.Indices)) { return nullptr; }
			Mesh.Version = Proxy.MeshVersion;
			Mesh.LastFrame = FrameNumber;
			if (!bKept)
			{
				OutTransientIndex = Transient.Add(MoveTemp(Mesh));
				Upload.TransientIndex = OutTransientIndex;
				MeshUploads.Add(MoveTemp(Upload));
				return &Transient[OutTransientIndex];
			}
			MeshBytes += Mesh.Bytes;
			Upload.Key = Proxy.MeshSource;
			MeshUploads.Add(MoveTemp(Upload));
			return &Meshes.Add(Proxy.MeshSource, MoveTemp(Mesh));
		}

		/** The vertices and whole triangles a mesh's GL buffers hold, with its sections; false when nothing can be drawn of it. */
		static bool Prepare(const FPrimitiveMeshData& Data, FGLMesh& Out, TArray<float>& Vertices, TArray<uint32>& Indices)
		{
			const int32 NumVertices = Data.Positions.Num();
			if (NumVertices == 0 || Data.Indices.IsEmpty()) { return false; }
			TArray<FVector3f> Normals;
			if (Data.Normals.Num() == NumVertices) { Normals = Data.Normals; }
			FillMissingNormals(Data, Normals);
			const bool bNormals = !Normals.IsEmpty();
			Out.bFlat = !bNormals;
			const bool bUVs = Data.UVs.Num() == NumVertices;
			Vertices.SetNumUninitialized(NumVertices * 8);
			for (int32 Index = 0; Index < NumVertices; ++Index)
			{
				float* V = &Vertices[Index * 8];
				const FVector3f& P = Data.Positions[Index];
				const FVector3f N = bNormals ? Normals[Index] : FVector3f::ZeroVector;
				const FVector2f UV = bUVs ? Data.UVs[Index] : FVector2f::ZeroVector;
				V[0] = P.X; V[1] = P.Y; V[2] = P.Z;
				V[3] = N.X; V[4] = N.Y; V[5] = N.Z;
				V[6] = UV.X; V[7] = UV.Y;
			}
			// Only whole triangles whose corners exist are kept, section by section.
			Indices.Reset();
			Indices.Reserve(Data.Indices.Num());
			for (const FPrimitiveMeshData::FSection& Section : Data.Sections)
			{
				FPrimitiveMeshData::FSection& Kept = Out.Sections.AddDefaulted_GetRef();
				Kept.FirstIndex = (uint32)Indices.Num();
				Kept.MaterialIndex = Section.MaterialIndex;
				const uint64 End = FMath::Min<uint64>((uint64)Section.FirstIndex + (uint64)Section.NumTriangles * 3, (uint64)Data.Indices.Num());
				for (uint64 Index = Section.FirstIndex; Index + 3 <= End; Index += 3)
				{
					const uint32 A = Data.Indices[(int32)Index], B = Data.Indices[(int32)Index + 1], C = Data.Indices[(int32)Index + 2];
					if (A < (uint32)NumVertices && B < (uint32)NumVertices && C < (uint32)NumVertices) { Indices.Append({A, B, C}); }
				}
				Kept.NumTriangles = ((uint32)Indices.Num() - Kept.FirstIndex) / 3;
			}
			if (Indices.IsEmpty()) { return false; }
			Out.Bytes = (int64)Vertices.Num() * sizeof(float) + (int64)Indices.Num() * sizeof(uint32);
			return true;
		}

		static void UploadBuffers(const TArray<float>& Vertices, const TArray<uint32>& Indices, FGLMesh& Out)
		{
			Mesa.glGenVertexArrays(1, &Out.VertexArray);
			Mesa.glBindVertexArray(Out.VertexArray);
			Mesa.glGenBuffers(1, &Out.Vertices);
			Mesa.glBindBuffer(GL_ARRAY_BUFFER, Out.Vertices);
			Mesa.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)Vertices.Num() * sizeof(float), Vertices.GetData(), GL_STATIC_DRAW);
			Mesa.glGenBuffers(1, &Out.Indices);
			Mesa.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Out.Indices);
			Mesa.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)Indices.Num() * sizeof(uint32), Indices.GetData(), GL_STATIC_DRAW);
			const GLsizei Stride = 8 * sizeof(float);
			Mesa.glEnableVertexAttribArray(0);
			Mesa.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, Stride, (const void*)0);
			Mesa.glEnableVertexAttribArray(1);
			Mesa.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, Stride, (const void*)(3 * sizeof(float)));
			Mesa.glEnableVertexAttribArray(2);
			Mesa.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, Stride, (const void*)(6 * sizeof(float)));
			Mesa.glBindVertexArray(0);
		}

		/**
		 * The look by value: the kept ones live in a map that moves them as it grows. Instances
		 * that differ only in a tint share one baked copy, drawn with each one's tint.
		 */
		TOptional<FGLLook> LookFor(const UMaterialInterface* Material, EMaterialProperty Property)
		{
			if (!Material) { Material = UMaterial::GetDefaultMaterial(MD_Surface); }
			if (!Material) { return {}; }
			const EMaterialProperty Shown = LookProperty(*Material, Property);
			for (const bool bTakeOutTint : {true, false})
			{
				FMaterialEvaluator Evaluator(Material);
				FMaterialLook Look;
				DescribeLook(*Material, Shown, Evaluator, Look, bTakeOutTint);
				FGLLook* Kept = Looks.Find(Look.Key);
				if (!Kept)
				{
					BakeLook(Shown, Evaluator, Look);
					++LooksBaked;
					FGLLook Made;
					Made.Key = Look.Key;
					Made.Constant = Look.Constant;
					Made.bTwoSided = Look.bTwoSided;
					Made.bUnlitShading = Look.bUnlitShading;
					Made.bPastOne = Look.bTinted && Look.bPastOne;
					if (!Look.Pixels.IsEmpty() && !Made.bPastOne)
					{
						Made.Bytes = (int64)Look.Pixels.Num() * 4 * 4 / 3;
						LookBytes += Made.Bytes;
						LookUploads.Add({Look.Key, MoveTemp(Look.Pixels), Look.Size, Look.bSRGB});
					}
					Kept = &Looks.Add(Look.Key, Made);
				}
				Kept->LastFrame = FrameNumber;
				if (Kept->bPastOne) { continue; }
				FGLLook Drawn = *Kept;
				Drawn.Tint = Look.Tint;
				Drawn.Constant = Drawn.Constant * Look.Tint;
				return Drawn;
			}
			return {};
		}

		/** Drops the copies not drawn in this frame until the kept ones fit their budgets, and those whose sources are gone (first half). */
		void Trim()
		{
			for (auto It = Meshes.CreateIterator(); It; ++It)
			{
				if (It->Key.IsStale())
				{
					MeshBytes -= It->Value.Bytes;
					ReleasedMeshes.Add(It->Value);
					It.RemoveCurrent();
				}
			}
			TrimLeastRecent(Meshes, MeshBytes, MeshBudgetBytes, FrameNumber, ReleasedMeshes);
			TrimLeastRecent(Looks, LookBytes, LookBudgetBytes, FrameNumber, ReleasedLooks);
		}
	};

	FSoftwareRenderer& FSoftwareRenderer::Get()
	{
		// Mesa stays up, reachable, until the process ends: its own exit handlers run after static
		// destructors, so the context is never torn down on the way out.
		static FSoftwareRenderer& Instance = *new FSoftwareRenderer();
		return Instance;
	}

	FSoftwareRenderer::FSoftwareRenderer() = default;

	FSoftwareRenderer::~FSoftwareRenderer() = default;

	bool FSoftwareRenderer::Start()
	{
		FScopeLock Guard(&Lock);
		if (Device) { return true; }
		FString Error = TEXT("Mesa made no OpenGL 3.3 context");
		// Debian's Mesa; the switch for tests asks for a library no machine has, as where Mesa is not installed.
		const char* const Installed[] = {"libOSMesa.so.8", "libOSMesa.so.6"};
		const char* const Absent[] = {"libOSMesa-absent.so.8"};
		FMesaApi Missing;
		const bool bLoaded = bFailStarts ? Missing.Load(Absent, Error) : Mesa.Load(Installed, Error);
		const int Attributes[] = {OSMESA_FORMAT, OSMESA_BGRA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 0, OSMESA_ACCUM_BITS, 0, OSMESA_PROFILE,
			OSMESA_CORE_PROFILE, OSMESA_CONTEXT_MAJOR_VERSION, 3, OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
		TUniquePtr<FDevice> Made = MakeUnique<FDevice>();
		Made->Context = bLoaded ? Mesa.OSMesaCreateContextAttribs(Attributes, nullptr) : nullptr;
		if (Made->Context && Made->MakeCurrent(FIntPoint(1, 1)))
		{
			Mesa.OSMesaGetIntegerv(OSMESA_MAX_WIDTH, &Made->MaxWidth);
			Mesa.OSMesaGetIntegerv(OSMESA_MAX_HEIGHT, &Made->MaxHeight);
			if (Made->Compile(Error))
			{
				Device = MoveTemp(Made);
				++StartCount;
				bToldFailure = false;
				return true;
			}
		}
		Made->Release();
		if (!bToldFailure)
		{
			UE_LOG(LogEngine, Warning, TEXT("The software renderer could not start (%s): nothing can be rendered."), *Error);
			bToldFailure = true;
		}
		return false;
	}

	void FSoftwareRenderer::Stop(bool bInFailStarts)
	{
		FScopeLock Guard(&Lock);
		if (Device)
		{
			Device->WaitForDrawing();
			Device->Release();
			Device.Reset();
		}
		bFailStarts = bInFailStarts;
	}

	bool FSoftwareRenderer::Draw(const FRenderScene& Scene, const FRenderView& View, TArray<FColor>& OutPixels, FSceneRenderStats& OutStats, bool bMayRunLoop)
	{
		OutPixels.Reset();
		OutStats = FSceneRenderStats();
		if (!Start()) { return false; }
		FScopeLock Guard(&Lock);
		if (!Device) { return false; }
		FDevice& D = *Device;
		D.WaitForDrawing();
		if (View.Size.X <= 0 || View.Size.Y <= 0 || View.Size.X > D.MaxWidth || View.Size.Y > D.MaxHeight) { return false; }
		if (!D.MakeCurrent(View.Size)) { return false; }
		++D.FrameNumber;
		D.LooksBaked = 0;

		// Depth range: far enough for every primitive, the near plane as close as precision allows.
		double Far = 1000.0;
		for (const FRenderPrimitive& Primitive : Scene.Primitives)
		{
			const FBox& Box = Primitive.WorldBounds;
			if (!Box.IsValid) { continue; }
			for (int32 Corner = 0; Corner < 8; ++Corner)
			{
				const FVector Point((Corner & 1) ? Box.Max.X : Box.Min.X, (Corner & 2) ? Box.Max.Y : Box.Min.Y, (Corner & 4) ? Box.Max.Z : Box.Min.Z);
				Far = FMath::Max(Far, View.bPerspective ? FVector::DotProduct(Point - View.Location, View.Forward) : FVector::Dist(Point, View.Location));
			}
		}
		Far *= 1.01;
		const double Near = View.bPerspective ? FMath::Max(10.0, Far / 1.0e6) : -Far;
		const FGLMatrix Projection = ProjectionMatrix(View, Near, Far);
		float ViewToWorld[9];
		ViewToWorldMatrix(View, ViewToWorld);
		const bool bWire = View.Shading == ERenderShading::Wireframe;
		const double Exposure = ComputeExposure(Scene, View);

		const bool bNeedsLooks = View.Shading == ERenderShading::Lit || View.Shading == ERenderShading::Unlit || View.Shading == ERenderShading::Buffer;
		// The first half: what the engine's objects give, read here.
		struct FItem
		{
			const FRenderPrimitive* Primitive = nullptr;
			/** The kept copy's source, or the frame's own copy. */
			FWeakObjectPtr Kept;
			int32 TransientIndex = INDEX_NONE;
			TArray<TOptional<FGLLook>> SectionLooks;
		};
		TArray<FItem> Items;
		TArray<FGLMesh> Transient;
		int64 FrameTriangles = 0;
		// Each material is looked at once a frame, however many sections show it.
		TMap<const UMaterialInterface*, TOptional<FGLLook>> FrameLooks;
		// Near ones first: the depth test then spares Mesa the shading of what they hide.
		TArray<TPair<double, int32>> Order;
		for (int32 Index = 0; Index < Scene.Primitives.Num(); ++Index)
		{
			const FRenderPrimitive& Primitive = Scene.Primitives[Index];
			if (!MayBeSeen(Primitive.WorldBounds, View, Projection)) { continue; }
			const FVector Centre = Primitive.WorldBounds.IsValid ? Primitive.WorldBounds.GetCenter() : Primitive.LocalToWorld.GetLocation();
			Order.Add(TPair<double, int32>(FVector::DistSquared(Centre, View.Location), Index));
		}
		Order.Sort([](const TPair<double, int32>& A, const TPair<double, int32>& B) { return A.Key < B.Key; });
		for (const TPair<double, int32>& Entry : Order)
		{
			const FRenderPrimitive& Primitive = Scene.Primitives[Entry.Value];
			const FPrimitiveSceneProxy& Proxy = *Primitive.Proxy;
			int32 TransientIndex = INDEX_NONE;
			const FGLMesh* Mesh = D.MeshFor(Proxy, Transient, TransientIndex);
			if (!Mesh) { continue; }
			FItem& Item = Items.AddDefaulted_GetRef();
			Item.Primitive = &Primitive;
			Item.TransientIndex = TransientIndex;
			if (TransientIndex == INDEX_NONE) { Item.Kept = Proxy.MeshSource; }
			const int32 Places = Proxy.bInstanced ? Proxy.InstanceTransforms.Num() : 1;
			for (const FPrimitiveMeshData::FSection& Section : Mesh->Sections)
			{
				FrameTriangles += (int64)Section.NumTriangles * Places;
				const UMaterialInterface* Material = Proxy.Materials.IsValidIndex(Section.MaterialIndex) ? Proxy.Materials[Section.MaterialIndex] : nullptr;
				TOptional<FGLLook> Look;
				if (bNeedsLooks)
				{
					if (const TOptional<FGLLook>* Seen = FrameLooks.Find(Material)) { Look = *Seen; }
					else { Look = FrameLooks.Add(Material, D.LookFor(Material, View.Property)); }
				}
				Item.SectionLooks.Add(Look);
			}
		}
		// Every copy this frame draws is marked: what goes now is what another frame drew.
		D.Trim();
		OutStats.LooksBaked = D.LooksBaked;

		// The second half: GL only, from what the first half left (the scene's own values, the
		// device's copies), never from the engine's objects.
		const auto DrawFrame = [&D, &Scene, &View, &Items, &Transient, &Projection, &ViewToWorld, bWire, Exposure, &OutPixels](bool bOnWorker, FSceneRenderStats& Stats)
		{
			// A worker takes the context over from the thread that asked.
			if (bOnWorker) { D.MakeCurrent(View.Size); }
			D.UploadPending(Transient);
			Stats.Size = View.Size;
			Mesa.glViewport(0, 0, View.Size.X, View.Size.Y);
			Mesa.glDisable(GL_BLEND);
			Mesa.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
			const FLinearColor Background = bWire ? FLinearColor::Black : Scene.Background;
			const FColor Clear = View.bLinearOutput ? Background.ToFColor(false) : Background.ToFColor(true);
			Mesa.glClearColor(Clear.R / 255.0f, Clear.G / 255.0f, Clear.B / 255.0f, 1.0f);
			Mesa.glClearDepth(1.0);
			Mesa.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

			// The frame's uniforms, the same in both surface programs.
			const int32 NumDirectional = FMath::Min(Scene.DirectionalLights.Num(), MaxDirectionalLights);
			float ToLight[MaxDirectionalLights * 3] = {};
			float Colour[MaxDirectionalLights * 3] = {};
			for (int32 Index = 0; Index < NumDirectional; ++Index)
			{
				const FVector L = ToView(View, Scene.DirectionalLights[Index].ToLight);
				const FLinearColor& C = Scene.DirectionalLights[Index].Illuminance;
				ToLight[Index * 3] = (float)L.X; ToLight[Index * 3 + 1] = (float)L.Y; ToLight[Index * 3 + 2] = (float)L.Z;
				Colour[Index * 3] = C.R; Colour[Index * 3 + 1] = C.G; Colour[Index * 3 + 2] = C.B;
			}
			// The local lights that reach the view most, when there are more than the shader takes.
			TArray<const FRenderLocalLight*> Lamps;
			for (const FRenderLocalLight& Lamp : Scene.LocalLights) { Lamps.Add(&Lamp); }
			const auto Reach = [&View](const FRenderLocalLight* Lamp) { return Lamp->Intensity.GetLuminance() / FMath::Max(FVector::DistSquared(Lamp->Position, View.Location), 1.0); };
			Lamps.StableSort([&Reach](const FRenderLocalLight& A, const FRenderLocalLight& B) { return Reach(&A) > Reach(&B); });
			const int32 NumLocal = FMath::Min(Lamps.Num(), MaxLocalLights);
			float Position[MaxLocalLights * 3] = {}, LampColour[MaxLocalLights * 3] = {}, Forward[MaxLocalLights * 3] = {};
			float Radius[MaxLocalLights] = {1, 1, 1, 1, 1, 1, 1, 1};
			int OneSided[MaxLocalLights] = {};
			for (int32 Index = 0; Index < NumLocal; ++Index)
			{
				const FVector P = ToView(View, Lamps[Index]->Position - View.Location);
				const FVector F = ToView(View, Lamps[Index]->Forward);
				const FLinearColor& C = Lamps[Index]->Intensity;
				Position[Index * 3] = (float)P.X; Position[Index * 3 + 1] = (float)P.Y; Position[Index * 3 + 2] = (float)P.Z;
				Forward[Index * 3] = (float)F.X; Forward[Index * 3 + 1] = (float)F.Y; Forward[Index * 3 + 2] = (float)F.Z;
				LampColour[Index * 3] = C.R; LampColour[Index * 3 + 1] = C.G; LampColour[Index * 3 + 2] = C.B;
				Radius[Index] = (float)Lamps[Index]->AttenuationRadius;
				OneSided[Index] = Lamps[Index]->bOneSided ? 1 : 0;
			}
			const FVector SkyUp = ToView(View, FVector::UpVector);
			const auto SetFrameUniforms = [&](const FMeshUniforms& U)
			{
				Mesa.glUniformMatrix4fv(U.Projection, 1, GL_FALSE, Projection.M);
				Mesa.glUniformMatrix3fv(U.ViewToWorld, 1, GL_FALSE, ViewToWorld);
				Mesa.glUniform1i(U.Perspective, View.bPerspective ? 1 : 0);
				Mesa.glUniform1i(U.Texture, 0);
				Mesa.glUniform1f(U.Exposure, (float)Exposure);
				Mesa.glUniform1i(U.LinearOutput, View.bLinearOutput ? 1 : 0);
				Mesa.glUniform1i(U.Shading, (int32)View.Shading);
				SetVector(U.SkyUp, SkyUp);
				SetColour(U.AmbientSky, Scene.Sky.AmbientSky);
				SetColour(U.AmbientGround, Scene.Sky.AmbientGround);
				Mesa.glUniform3fv(U.DirectionalToLight, MaxDirectionalLights, ToLight);
				Mesa.glUniform3fv(U.DirectionalColour, MaxDirectionalLights, Colour);
				Mesa.glUniform3fv(U.LocalPosition, MaxLocalLights, Position);
				Mesa.glUniform3fv(U.LocalColour, MaxLocalLights, LampColour);
				Mesa.glUniform3fv(U.LocalForward, MaxLocalLights, Forward);
				Mesa.glUniform1fv(U.LocalRadius, MaxLocalLights, Radius);
				Mesa.glUniform1iv(U.LocalOneSided, MaxLocalLights, OneSided);
			};
			FSurfaceProgram* Current = nullptr;

			// One depth state for every pass (llvmpipe compiles a shader variant per state): the surfaces
			// and the sky, drawn last on the far plane, test less-or-equal against the cleared depth.
			Mesa.glEnable(GL_DEPTH_TEST);
			Mesa.glDepthFunc(GL_LEQUAL);
			Mesa.glDepthMask(GL_TRUE);
			// Wireframe draws the edges only; hidden ones show too, but where a nearer edge crosses them.
			if (bWire) { Mesa.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }
			Mesa.glActiveTexture(GL_TEXTURE0);
			for (const FItem& Item : Items)
			{
				const FRenderPrimitive& Primitive = *Item.Primitive;
				const FPrimitiveSceneProxy& Proxy = *Primitive.Proxy;
				const FGLMesh* Mesh = Item.TransientIndex != INDEX_NONE ? &Transient[Item.TransientIndex] : D.Meshes.Find(Item.Kept);
				if (!Mesh) { continue; }
				++Stats.Primitives;
				Mesa.glBindVertexArray(Mesh->VertexArray);
				TArray<FTransform> Places;
				if (Proxy.bInstanced)
				{
					for (const FTransform& Instance : Proxy.InstanceTransforms) { Places.Add(Instance * Primitive.LocalToWorld); }
				}
				else { Places.Add(Primitive.LocalToWorld); }
				for (const FTransform& Place : Places)
				{
					FGLMatrix ModelView;
					float Normal[9];
					const bool bMirrored = PlaceMatrices(View, Place, ModelView, Normal);
					// The engine's winding reads counter-clockwise in GL's window; a mirroring transform turns it over.
					Mesa.glFrontFace(bMirrored ? GL_CW : GL_CCW);
					for (int32 SectionIndex = 0; SectionIndex < Mesh->Sections.Num(); ++SectionIndex)
					{
						const FPrimitiveMeshData::FSection& Section = Mesh->Sections[SectionIndex];
						if (Section.NumTriangles == 0) { continue; }
						const FGLLook* Look = Item.SectionLooks[SectionIndex].IsSet() ? &Item.SectionLooks[SectionIndex].GetValue() : nullptr;
						// A look made in this frame got its texture in the second half.
						const FGLLook* KeptLook = Look && Look->Key ? D.Looks.Find(Look->Key) : nullptr;
						const GLuint Texture = KeptLook ? KeptLook->Texture : (Look ? Look->Texture : 0);
						const bool bTwoSided = bWire || (Look && Look->bTwoSided);
						if (bTwoSided) { Mesa.glDisable(GL_CULL_FACE); }
						else
						{
							Mesa.glEnable(GL_CULL_FACE);
							Mesa.glCullFace(GL_BACK);
						}
						const bool bTextured = Look && Texture && !bWire;
						FSurfaceProgram* Surface = D.SurfaceFor((bTextured ? 1 : 0) | (Mesh->bFlat ? 2 : 0) | (NumLocal > 0 ? 4 : 0));
						if (!Surface) { continue; }
						if (Surface != Current)
						{
							Mesa.glUseProgram(Surface->Program);
							Current = Surface;
						}
						const FMeshUniforms& U = Surface->U;
						if (Surface->Frame != D.FrameNumber)
						{
							SetFrameUniforms(U);
							Surface->Frame = D.FrameNumber;
						}
						Mesa.glUniformMatrix4fv(U.ModelView, 1, GL_FALSE, ModelView.M);
						Mesa.glUniformMatrix3fv(U.NormalMatrix, 1, GL_FALSE, Normal);
						if (bWire) { SetColour(U.Constant, Proxy.WireframeColor); }
						else { SetColour(U.Constant, Look ? Look->Constant : FLinearColor(0.5f, 0.5f, 0.5f)); }
						Mesa.glUniform1i(U.UnlitMaterial, Look && Look->bUnlitShading ? 1 : 0);
						if (bTextured)
						{
							Mesa.glBindTexture(GL_TEXTURE_2D, Texture);
							SetColour(U.Tint, Look->Tint);
						}
						Mesa.glDrawElements(GL_TRIANGLES, (GLsizei)(Section.NumTriangles * 3), GL_UNSIGNED_INT, (const void*)(UPTRINT)(Section.FirstIndex * sizeof(uint32)));
						++Stats.DrawCalls;
						Stats.Triangles += Section.NumTriangles;
					}
				}
			}
			if (Scene.Sky.bAtmosphere && !bWire)
			{
				Mesa.glDisable(GL_CULL_FACE);
				Mesa.glUseProgram(D.SkyProgram);
				Mesa.glUniformMatrix3fv(D.SkyU.ViewToWorld, 1, GL_FALSE, ViewToWorld);
				const double TanX = FMath::Tan(FMath::DegreesToRadians(View.FOVDegrees) * 0.5);
				Mesa.glUniform2f(D.SkyU.TanHalf, (float)TanX, (float)(TanX * View.Size.Y / FMath::Max(View.Size.X, 1)));
				Mesa.glUniform1i(D.SkyU.Perspective, View.bPerspective ? 1 : 0);
				SetVector(D.SkyU.ToSun, Scene.Sky.ToSun);
				// The sky is as bright as its sun lets it be: dark at night or without a sun.
				FLinearColor SunColour = FLinearColor::Black;
				double SkyScale = 0.03;
				if (!Scene.DirectionalLights.IsEmpty())
				{
					const FLinearColor& Sun = Scene.DirectionalLights[0].Illuminance;
					const double Luminance = FMath::Max((double)Sun.GetLuminance(), 1e-6);
					SunColour = Sun * (float)(1.0 / Luminance);
					const double Rise = FMath::Clamp((Scene.Sky.ToSun.Z + 0.05) / 0.25, 0.0, 1.0);
					const double Elevation = Rise * Rise * (3.0 - 2.0 * Rise);
					SkyScale = FMath::Max(Elevation * FMath::Min(Luminance * Exposure, 1.0), 0.03);
				}
				SetColour(D.SkyU.SunColour, SunColour);
				Mesa.glUniform1f(D.SkyU.SkyScale, (float)SkyScale);
				Mesa.glUniform1i(D.SkyU.LinearOutput, View.bLinearOutput ? 1 : 0);
				Mesa.glBindVertexArray(D.EmptyVertexArray);
				Mesa.glDrawArrays(GL_TRIANGLES, 0, 3);
			}

			Mesa.glBindVertexArray(0);
			Mesa.glFinish();
			for (FGLMesh& Mesh : Transient) { Mesh.Release(); }

			OutPixels = D.Frame;
			for (FColor& Pixel : OutPixels) { Pixel.A = View.Alpha; }
			if ((int64)D.Frame.Num() * 4 > KeptFrameBytes) { D.MakeCurrent(FIntPoint(1, 1)); }
		};

		// A large frame is drawn on a worker while the game thread runs the loop; the passes may change
		// the world, and the picture stays the one of the world as it was handed over.
		const int64 LoopRunsFrom = GLoopRunsDuringDrawCost.load();
		if (!bMayRunLoop || LoopRunsFrom < 0 || FrameCost(FrameTriangles, View.Size) < LoopRunsFrom || !UE::CoreUObject::CanRunLoopWhileWorking())
		{
			DrawFrame(false, OutStats);
			return true;
		}
		// The worker counts into its own stats: a picture asked for during the passes reports its own meanwhile.
		FSceneRenderStats Drawn = OutStats;
		D.bDrawing.store(true);
		++GFramesDrawnWhileLoopRan;
		UE::CoreUObject::RunWorkWhileLoopRuns([&D, &DrawFrame, &Drawn]() {
			if (TFunction<void()> Hook = WorkerDrawHook()) { Hook(); }
			DrawFrame(true, Drawn);
			D.bDrawing.store(false);
		});
		OutStats = Drawn;
		return true;
	}
}

void FRenderingTesting::SetLoopRunsDuringDrawFrom(int64 Cost)
{
	Tesku::Private::SoftwareRenderer::GLoopRunsDuringDrawCost.store(Cost);
}

int64 FRenderingTesting::GetDefaultLoopRunsDuringDrawFrom()
{
	return Tesku::Private::SoftwareRenderer::LoopRunsDuringDrawCost;
}

int32 FRenderingTesting::GetFramesDrawnWhileLoopRan()
{
	return Tesku::Private::SoftwareRenderer::GFramesDrawnWhileLoopRan.load();
}

void FRenderingTesting::SetBeforeWorkerDraws(TFunction<void()> Hook)
{
	FScopeLock Guard(&Tesku::Private::SoftwareRenderer::GWorkerHookLock);
	Tesku::Private::SoftwareRenderer::GBeforeWorkerDraws = MoveTemp(Hook);
}
