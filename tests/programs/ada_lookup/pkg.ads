package Pkg is
   type Color is (Red, Green, Blue);
   type Light is (Red, Amber);
   type Pair is record
      A : Integer;
      B : Integer;
   end record;
   Counter : Integer := 7;
   procedure Proc (X : Integer);
   function Twice (X : Integer) return Integer;
   function Twice (X : Float) return Float;
   function Answer return Integer;
   function Answer return Float;
   function "+" (Left, Right : Pair) return Pair;
end Pkg;
