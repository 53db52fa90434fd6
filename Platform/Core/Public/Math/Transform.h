// TTransform: scale, then rotation, then translation (FTransform in double). A * B applies A first,
// then B, as composing a child's relative transform with its parent's world transform does.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/Matrix.h"
#include "Math/MathFwd.h"
#include "Math/Quat.h"
#include "Math/QuatRotationTranslationMatrix.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

namespace UE::Math
{
	// Holds a quaternion, a translation and a per-axis scale, and maps points by scaling, rotating
	// and then translating them. Multiply and GetRelativeTransform work directly on these three
	// parts, but go through matrices as soon as either side has a negative scale, because a
	// quaternion cannot hold a mirror. The rotation is expected to be of unit length; setters and
	// component arithmetic do not enforce that, so NormalizeRotation may have to follow. A
	// non-uniform scale combined with rotation can produce shear, which the three parts cannot
	// represent.
	template <typename T>
	struct TTransform
	{
		static_assert(std::is_floating_point_v<T>, "TTransform holds float or double");
		using FReal = T;

	protected:
		TQuat<T> Rotation{0, 0, 0, 1};
		TVector<T> Translation{0, 0, 0};
		TVector<T> Scale3D{1, 1, 1};

	public:
		static const TTransform Identity;

		constexpr TTransform() = default;
		// Leaves an identity transform, since the member initializers still run.
		explicit constexpr TTransform(ENoInit) {}
		explicit TTransform(const TVector<T>& InTranslation) : Translation(InTranslation) {}
		explicit TTransform(const TQuat<T>& InRotation) : Rotation(InRotation) {}
		explicit TTransform(const TRotator<T>& InRotation) : Rotation(InRotation.Quaternion()) {}
		TTransform(const TQuat<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D = TVector<T>::OneVector)
			: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D) {}
		TTransform(const TRotator<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D = TVector<T>::OneVector)
			: Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D) {}
		explicit TTransform(const TMatrix<T>& InMatrix) { SetFromMatrix(InMatrix); }
		// The three vectors become matrix rows, so their lengths turn into the scale and their
		// directions into the rotation.
		TTransform(const TVector<T>& InX, const TVector<T>& InY, const TVector<T>& InZ, const TVector<T>& InTranslation)
		{
			SetFromMatrix(TMatrix<T>(InX, InY, InZ, InTranslation));
		}
		// Reads through the public getters, because a TTransform of another number type is a
		// different class and its protected members are out of reach.
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit TTransform(const TTransform<FArg>& From)
			: Rotation(TQuat<T>(From.GetRotation())), Translation(TVector<T>(From.GetTranslation())), Scale3D(TVector<T>(From.GetScale3D())) {}

		TMatrix<T> ToMatrixWithScale() const
		{
			TMatrix<T> OutMatrix = TQuatRotationTranslationMatrix<T>(Rotation, Translation);
			// Scales the three axis rows and leaves the translation row alone, which matches
			// scaling a point before rotating it.
			for (int32 Row = 0; Row < 3; ++Row)
			{
				OutMatrix.M[Row][0] *= Scale3D[Row]; OutMatrix.M[Row][1] *= Scale3D[Row]; OutMatrix.M[Row][2] *= Scale3D[Row];
			}
			return OutMatrix;
		}
		// Inverts the full matrix, so it can hold the shear that Inverse() loses for a rotated,
		// non-uniform scale.
		TMatrix<T> ToInverseMatrixWithScale() const { return ToMatrixWithScale().Inverse(); }
		TMatrix<T> ToMatrixNoScale() const { return TQuatRotationTranslationMatrix<T>(Rotation, Translation); }

		/** Takes scale, rotation and translation from the matrix; a mirroring matrix gives a negative X scale. */
		void SetFromMatrix(const TMatrix<T>& InMatrix)
		{
			TMatrix<T> M = InMatrix;
			// ExtractScaling also strips the scale from M, so M holds bare axes from here on. That
			// is why the determinant and the origin are read from InMatrix.
			Scale3D = M.ExtractScaling();
			if (InMatrix.Determinant() < 0)
			{
				// Any one axis would do; the engine puts the mirror on X.
				Scale3D.X *= (T)-1;
				// Flipping the X row undoes the mirror and leaves a proper rotation for the
				// quaternion. The minus sign now lives in Scale3D.X, so the two changes must stay
				// together.
				M.SetAxis(0, -M.GetScaledAxis(EAxis::X));
			}
			Rotation = TQuat<T>(M);
			Translation = InMatrix.GetOrigin();
			Rotation.Normalize();
		}

		/** The transform that undoes this one (exact when the scale is uniform or the rotation is none). */
		TTransform Inverse() const
		{
			const TQuat<T> InvRotation = Rotation.Inverse();
			const TVector<T> InvScale3D = GetSafeScaleReciprocal(Scale3D);
			// Solves for the offset that sends this translation back to the origin. With scale 2
			// and translation (10, 0, 0), the inverse has scale 0.5 and translation (-5, 0, 0):
			// the origin goes to 10, then to 10 * 0.5 - 5 = 0.
			const TVector<T> InvTranslation = InvRotation * (InvScale3D * -Translation);
			return TTransform(InvRotation, InvTranslation, InvScale3D);
		}

		/** A then B. */
		static void Multiply(TTransform* OutTransform, const TTransform* A, const TTransform* B)
		{
			if (AnyHasNegativeScale(A->Scale3D, B->Scale3D))
			{
				// A mirror does not compose through quaternions: go through the matrices.
				ConstructTransformFromMatrixWithDesiredScale(A->ToMatrixWithScale(), B->ToMatrixWithScale(), A->Scale3D * B->Scale3D, *OutTransform);
				return;
			}
			// In a quaternion product the right-hand factor acts first, so A stands on the right.
			// The results go into locals because OutTransform may be A or B, as in operator*=;
			// writing the rotation or scale early would spoil the later lines.
			const TQuat<T> NewRotation = B->Rotation * A->Rotation;
			// This is A's translation taken through B as a point. For A at (1, 0, 0) and B with
			// scale 2, yaw 90 and translation (10, 0, 0): (2, 0, 0), then (0, 2, 0), then (10, 2,
			// 0).
			const TVector<T> NewTranslation = B->Rotation * (B->Scale3D * A->Translation) + B->Translation;
			const TVector<T> NewScale = A->Scale3D * B->Scale3D;
			OutTransform->Rotation = NewRotation;
			OutTransform->Translation = NewTranslation;
			OutTransform->Scale3D = NewScale;
		}
		TTransform operator*(const TTransform& Other) const { TTransform Output(NoInit); Multiply(&Output, this, &Other); return Output; }
		TTransform& operator*=(const TTransform& Other) { Multiply(this, this, &Other); return *this; }
		/** This transform followed by the rotation Other. */
		TTransform operator*(const TQuat<T>& Other) const { TTransform Output(NoInit); const TTransform OtherTransform(Other); Multiply(&Output, this, &OtherTransform); return Output; }
		TTransform& operator*=(const TQuat<T>& Other) { const TTransform OtherTransform(Other); Multiply(this, this, &OtherTransform); return *this; }
		// Adds the parts as plain numbers and does not compose transforms. Together with the
		// scalar operator* it serves weighted sums; the summed quaternion is generally not of unit
		// length, so normalize it before rotating with it.
		TTransform operator+(const TTransform& Atom) const { return TTransform(Rotation + Atom.Rotation, Translation + Atom.Translation, Scale3D + Atom.Scale3D); }
		TTransform& operator+=(const TTransform& Atom) { Translation += Atom.Translation; Rotation += Atom.Rotation; Scale3D += Atom.Scale3D; return *this; }
		// Multiplies all three parts, the quaternion included, so 0.5 halves a scale of 1 as well.
		// To resize a transform use GetScaled.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TTransform operator*(FArg Mult) const { return TTransform(Rotation * Mult, Translation * Mult, Scale3D * Mult); }

		/** This transform relative to Other: this == result * Other. */
		TTransform GetRelativeTransform(const TTransform& Other) const
		{
			TTransform Result;
			// Same split as in Multiply: a mirror on either side is resolved through matrices,
			// while the wanted scale is worked out per axis.
			if (AnyHasNegativeScale(Scale3D, Other.Scale3D))
			{
				const TVector<T> DesiredScale = Scale3D * GetSafeScaleReciprocal(Other.Scale3D);
				ConstructTransformFromMatrixWithDesiredScale(ToMatrixWithScale(), Other.ToMatrixWithScale().Inverse(), DesiredScale, Result);
				return Result;
			}
			const TVector<T> SafeRecipScale3D = GetSafeScaleReciprocal(Other.Scale3D, (T)UE_SMALL_NUMBER);
			Result.Scale3D = Scale3D * SafeRecipScale3D;
			// The inverse used below relies on a unit quaternion, so an unnormalized Other gives
			// the identity, and the scale computed above is dropped.
			if (!Other.Rotation.IsNormalized()) { return TTransform::Identity; }
			const TQuat<T> InverseRot = Other.Rotation.Inverse();
			Result.Rotation = InverseRot * Rotation;
			// Undoes Other in reverse order: translation, rotation, then scale. With Other at (10,
			// 0, 0) and scale 2, a transform at (14, 0, 0) gets (4, 0, 0) * 0.5 = (2, 0, 0). An
			// axis where Other's scale is about 0 gives 0 and cannot be recovered.
			Result.Translation = (InverseRot * (Translation - Other.Translation)) * SafeRecipScale3D;
			return Result;
		}
		/** Other relative to this transform. */
		TTransform GetRelativeTransformReverse(const TTransform& Other) const { return Other.GetRelativeTransform(*this); }
		void SetToRelativeTransform(const TTransform& ParentTransform) { *this = GetRelativeTransform(ParentTransform); }

		TVector<T> TransformPosition(const TVector<T>& V) const { return Rotation.RotateVector(Scale3D * V) + Translation; }
		TVector<T> TransformPositionNoScale(const TVector<T>& V) const { return Rotation.RotateVector(V) + Translation; }
		// For directions and offsets: the translation is left out, but the scale still changes the
		// length.
		TVector<T> TransformVector(const TVector<T>& V) const { return Rotation.RotateVector(Scale3D * V); }
		TVector<T> TransformVectorNoScale(const TVector<T>& V) const { return Rotation.RotateVector(V); }
		// Runs the steps of TransformPosition backwards. An axis with zero scale comes back as 0,
		// because its original coordinate is lost.
		TVector<T> InverseTransformPosition(const TVector<T>& V) const { return Rotation.UnrotateVector(V - Translation) * GetSafeScaleReciprocal(Scale3D); }
		TVector<T> InverseTransformPositionNoScale(const TVector<T>& V) const { return Rotation.UnrotateVector(V - Translation); }
		TVector<T> InverseTransformVector(const TVector<T>& V) const { return Rotation.UnrotateVector(V) * GetSafeScaleReciprocal(Scale3D); }
		TVector<T> InverseTransformVectorNoScale(const TVector<T>& V) const { return Rotation.UnrotateVector(V); }
		// Q acts first and this rotation second; scale is ignored, a mirrored one included.
		TQuat<T> TransformRotation(const TQuat<T>& Q) const { return Rotation * Q; }
		TQuat<T> InverseTransformRotation(const TQuat<T>& Q) const { return Rotation.Inverse() * Q; }

		// Changes the scale alone. The translation stays, so the object grows around its own
		// origin.
		TTransform GetScaled(T Scale) const { TTransform A(*this); A.Scale3D *= Scale; return A; }
		TTransform GetScaled(const TVector<T>& Scale) const { TTransform A(*this); A.Scale3D *= Scale; return A; }
		// The axis carries its scale, sign included, so under a negative scale it points opposite
		// to GetUnitAxis. An axis other than X, Y or Z gives a zero vector in both.
		TVector<T> GetScaledAxis(EAxis::Type Axis) const
		{
			TVector<T> Unit = TVector<T>::ZeroVector;
			if (Axis == EAxis::X) { Unit = TVector<T>(Scale3D.X, 0, 0); }
			else if (Axis == EAxis::Y) { Unit = TVector<T>(0, Scale3D.Y, 0); }
			else if (Axis == EAxis::Z) { Unit = TVector<T>(0, 0, Scale3D.Z); }
			return Rotation.RotateVector(Unit);
		}
		TVector<T> GetUnitAxis(EAxis::Type Axis) const
		{
			if (Axis == EAxis::X) { return Rotation.RotateVector(TVector<T>(1, 0, 0)); }
			if (Axis == EAxis::Y) { return Rotation.RotateVector(TVector<T>(0, 1, 0)); }
			if (Axis == EAxis::Z) { return Rotation.RotateVector(TVector<T>(0, 0, 1)); }
			return TVector<T>::ZeroVector;
		}
		// A rotation has determinant 1, so the scale product is enough. It is negative when one or
		// three axes are mirrored.
		T GetDeterminant() const { return Scale3D.X * Scale3D.Y * Scale3D.Z; }
		// Uses absolute values, so a mirrored axis of -3 counts as 3; TSphere::TransformBy needs
		// this to keep its radius from turning negative.
		T GetMaximumAxisScale() const { return Scale3D.GetAbsMax(); }
		T GetMinimumAxisScale() const { return Scale3D.GetAbsMin(); }

		const TQuat<T>& GetRotation() const { return Rotation; }
		// Stored as given, without normalizing. A quaternion that is not of unit length makes
		// IsValid false and makes GetRelativeTransform against this transform return the identity.
		void SetRotation(const TQuat<T>& NewRotation) { Rotation = NewRotation; }
		const TVector<T>& GetTranslation() const { return Translation; }
		void SetTranslation(const TVector<T>& NewTranslation) { Translation = NewTranslation; }
		TVector<T> GetLocation() const { return Translation; }
		void SetLocation(const TVector<T>& Origin) { Translation = Origin; }
		const TVector<T>& GetScale3D() const { return Scale3D; }
		void SetScale3D(const TVector<T>& NewScale3D) { Scale3D = NewScale3D; }
		TRotator<T> Rotator() const { return Rotation.Rotator(); }
		void SetComponents(const TQuat<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D)
		{
			Rotation = InRotation; Translation = InTranslation; Scale3D = InScale3D;
		}
		void SetTranslationAndScale3D(const TVector<T>& NewTranslation, const TVector<T>& NewScale3D) { Translation = NewTranslation; Scale3D = NewScale3D; }
		void SetIdentity() { Rotation = TQuat<T>::Identity; Translation = TVector<T>::ZeroVector; Scale3D = TVector<T>::OneVector; }
		void AddToTranslation(const TVector<T>& DeltaTranslation) { Translation += DeltaTranslation; }
		void MultiplyScale3D(const TVector<T>& Scale3DMultiplier) { Scale3D *= Scale3DMultiplier; }
		// The delta stands on the right and so acts first, turning about the local axes.
		// Multiplying the transform by a quaternion with operator* instead applies it after this
		// rotation and also swings the translation.
		void ConcatenateRotation(const TQuat<T>& DeltaRotation) { Rotation = Rotation * DeltaRotation; }
		void RemoveScaling(T Tolerance = (T)UE_SMALL_NUMBER) { Scale3D = TVector<T>::OneVector; Rotation.Normalize(); }
		bool IsRotationNormalized() const { return Rotation.IsNormalized(); }
		void NormalizeRotation() { Rotation.Normalize(); }
		void Blend(const TTransform& Atom1, const TTransform& Atom2, T Alpha)
		{
			// Alphas near or beyond either end copy that input exactly, so there is no
			// extrapolation and no rounding at the ends.
			if (Alpha <= (T)UE_KINDA_SMALL_NUMBER) { *this = Atom1; return; }
			if (Alpha >= (T)1 - (T)UE_KINDA_SMALL_NUMBER) { *this = Atom2; return; }
			// A linear blend of two unit quaternions is shorter than unit length in general, hence
			// the Normalize that follows. Each part reads only its own counterpart, so this
			// transform may itself be one of the inputs.
			Rotation = TQuat<T>::FastLerp(Atom1.Rotation, Atom2.Rotation, Alpha);
			Rotation.Normalize();
			Translation = FMath::Lerp(Atom1.Translation, Atom2.Translation, Alpha);
			Scale3D = FMath::Lerp(Atom1.Scale3D, Atom2.Scale3D, Alpha);
		}
		bool ContainsNaN() const { return Rotation.ContainsNaN() || Translation.ContainsNaN() || Scale3D.ContainsNaN(); }
		bool IsValid() const { return !ContainsNaN() && Rotation.IsNormalized(); }

		static bool AreRotationsEqual(const TTransform& A, const TTransform& B, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) { return A.Rotation.Equals(B.Rotation, Tolerance); }
		static bool AreTranslationsEqual(const TTransform& A, const TTransform& B, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) { return A.Translation.Equals(B.Translation, Tolerance); }
		static bool AreScale3DsEqual(const TTransform& A, const TTransform& B, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) { return A.Scale3D.Equals(B.Scale3D, Tolerance); }
		bool RotationEquals(const TTransform& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return AreRotationsEqual(*this, Other, Tolerance); }
		bool TranslationEquals(const TTransform& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return AreTranslationsEqual(*this, Other, Tolerance); }
		bool Scale3DEquals(const TTransform& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return AreScale3DsEqual(*this, Other, Tolerance); }
		/** Equal within the tolerance; a rotation equals its negated quaternion. */
		bool Equals(const TTransform& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return RotationEquals(Other, Tolerance) && TranslationEquals(Other, Tolerance) && Scale3DEquals(Other, Tolerance);
		}
		bool EqualsNoScale(const TTransform& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return RotationEquals(Other, Tolerance) && TranslationEquals(Other, Tolerance);
		}
		/** Exactly the same components. */
		bool Identical(const TTransform* Other, uint32 /*PortFlags*/) const
		{
			// Other is dereferenced without a check, so it must not be null.
			return Rotation == Other->Rotation && Translation == Other->Translation && Scale3D == Other->Scale3D;
		}

		/** 1 / scale per component; 0 where the scale is within the tolerance of 0. */
		static TVector<T> GetSafeScaleReciprocal(const TVector<T>& InScale, T Tolerance = (T)UE_SMALL_NUMBER)
		{
			TVector<T> SafeReciprocalScale;
			for (int32 Index = 0; Index < 3; ++Index)
			{
				// Giving 0 instead of dividing keeps infinities out of the inverse functions:
				// scale (2, 0, 4) gives (0.5, 0, 0.25).
				SafeReciprocalScale[Index] = FMath::Abs(InScale[Index]) <= Tolerance ? (T)0 : (T)1 / InScale[Index];
			}
			return SafeReciprocalScale;
		}
		static bool AnyHasNegativeScale(const TVector<T>& InScale3D, const TVector<T>& InOtherScale3D)
		{
			return InScale3D.X < 0 || InScale3D.Y < 0 || InScale3D.Z < 0 || InOtherScale3D.X < 0 || InOtherScale3D.Y < 0 || InOtherScale3D.Z < 0;
		}

		/** "tx,ty,tz|pitch,yaw,roll|sx,sy,sz", read back by InitFromString. */
		FString ToString() const
		{
			// The quaternion is written as pitch, yaw and roll, and %f prints six decimals, so a
			// round trip is close but not bit-exact.
			const TRotator<T> R(Rotator());
			return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"),
				Translation.X, Translation.Y, Translation.Z, R.Pitch, R.Yaw, R.Roll, Scale3D.X, Scale3D.Y, Scale3D.Z);
		}
		// For logs and display. The text has no "|" separators, so InitFromString rejects it.
		FString ToHumanReadableString() const
		{
			const TRotator<T> R(Rotator());
			return FString::Printf(TEXT("Rotation: Pitch %f Yaw %f Roll %f\nTranslation: %f %f %f\nScale3D: %f %f %f\n"),
				R.Pitch, R.Yaw, R.Roll, Translation.X, Translation.Y, Translation.Z, Scale3D.X, Scale3D.Y, Scale3D.Z);
		}
		/** Reads the ToString form; false (and unchanged) unless all three parts hold three numbers. */
		bool InitFromString(const FString& Source);

	private:
		static void ConstructTransformFromMatrixWithDesiredScale(const TMatrix<T>& AMatrix, const TMatrix<T>& BMatrix, const TVector<T>& DesiredScale, TTransform& OutTransform)
		{
			// The product gives the orientation; the scale's signs are put back on the axes so the
			// quaternion sees a proper rotation.
			TMatrix<T> M = AMatrix * BMatrix;
			// The translation row has to survive this call, because the origin is read from M at
			// the end.
			M.RemoveScaling();
			const TVector<T> SignedScale = DesiredScale.GetSignVector();
			// If DesiredScale is (-1, 1, 1), the X row is flipped here and the minus sign is kept
			// in Scale3D.X, so applying scale and then rotation gives the mirrored axis again.
			M.SetAxis(0, M.GetScaledAxis(EAxis::X) * SignedScale.X);
			M.SetAxis(1, M.GetScaledAxis(EAxis::Y) * SignedScale.Y);
			M.SetAxis(2, M.GetScaledAxis(EAxis::Z) * SignedScale.Z);
			TQuat<T> NewRotation(M);
			NewRotation.Normalize();
			// Output is written last, after the inputs have been used, so it may be one of the
			// transforms being combined.
			OutTransform.Scale3D = DesiredScale;
			OutTransform.Rotation = NewRotation;
			OutTransform.Translation = M.GetOrigin();
		}
	};

	template <typename T> inline const TTransform<T> TTransform<T>::Identity{};
}

namespace UE::Math::Private
{
	/** Reads "a,b,c" of three numbers, spaces allowed; false for anything else. */
	CORE_API bool ParseThreeNumbers(const FString& Source, double& OutA, double& OutB, double& OutC);
}

// Placed after the declaration of ParseThreeNumbers, because the qualified call has to find that
// name when the template is defined.
template <typename T>
bool UE::Math::TTransform<T>::InitFromString(const FString& Source)
{
	TArray<FString> ComponentStrings;
	// Passing true drops empty pieces, so a doubled or trailing "|" does not change the count of
	// three.
	Source.ParseIntoArray(ComponentStrings, TEXT("|"), true);
	if (ComponentStrings.Num() != 3) { return false; }
	double Values[9];
	for (int32 Part = 0; Part < 3; ++Part)
	{
		// The parts land in Values as 0..2 translation, 3..5 pitch, yaw and roll, and 6..8 scale.
		// Nothing is stored in the transform until all three have parsed, which is what leaves it
		// unchanged on failure.
		if (!UE::Math::Private::ParseThreeNumbers(ComponentStrings[Part], Values[Part * 3], Values[Part * 3 + 1], Values[Part * 3 + 2])) { return false; }
	}
	const TRotator<T> ParsedRotation((T)Values[3], (T)Values[4], (T)Values[5]);
	SetComponents(ParsedRotation.Quaternion(), TVector<T>((T)Values[0], (T)Values[1], (T)Values[2]), TVector<T>((T)Values[6], (T)Values[7], (T)Values[8]));
	return true;
}
