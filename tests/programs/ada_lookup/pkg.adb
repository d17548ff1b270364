package body Pkg is
   procedure Proc (X : Integer) is
   begin
      Counter := Counter + X;
   end Proc;

   function Twice (X : Integer) return Integer is
   begin
      return 2 * X;
   end Twice;

   function Twice (X : Float) return Float is
   begin
      return 2.0 * X;
   end Twice;

   function Answer return Integer is
   begin
      return 42;
   end Answer;

   function Answer return Float is
   begin
      return 4.5;
   end Answer;

   function "+" (Left, Right : Pair) return Pair is
   begin
      return (Left.A + Right.A, Left.B + Right.B);
   end "+";
end Pkg;
