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
   type Row is array (Positive range <>) of Integer;
   type Quad is array (1 .. 4) of Integer;
   type Grid is array (1 .. 2, 1 .. 3) of Character;
   subtype Digit is Integer range 0 .. 9;
   type Volts is delta 0.125 range -10.0 .. 10.0;
   type Pair_Access is access all Pair;
   Line : Quad := (1, 2, 3, 4);
   Lane : Row (1 .. 3) := (5, 6, 7);
   Wide : aliased Row := (1, 2, 3, 4, 5);
   Cells : Grid := ("abc", "def");
   Level : Digit := 3;
   Volt : Volts := 2.5;
   Pair_Ref : Pair_Access := null;
end Pkg;
