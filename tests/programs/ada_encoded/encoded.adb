with Shapes; use Shapes;
procedure Encoded is
   type Color is (Red, Green, Blue);
   for Color use (Red => 0, Green => 1, Blue => 4);
   type Flags is array (1 .. 100) of Boolean;
   pragma Pack (Flags);
   type Kind is (Circle, Square);
   type Figure (K : Kind := Circle) is record
      Id : Integer;
      case K is
         when Circle => Radius : Integer;
         when Square => Side, Depth : Integer;
      end case;
   end record;
   type Text_Access is access all String;
   type Volts is delta 0.125 range 0.0 .. 10.0;
   type Byte is mod 256;
   procedure Show (S : String; Obj : Root'Class) is
      L : Integer := S'Length;
      pragma Volatile (L);
      Copy : String (1 .. L) := S;
      pragma Volatile (Copy);
   begin
      L := L + Obj.Serial + Character'Pos (Copy (1));
   end Show;
   F : Flags := (others => False);
   C : Color := Blue;
   Fig : Figure := (K => Square, Id => 1, Side => 2, Depth => 3);
   Msg : aliased String := "abc";
   TA : Text_Access := Msg'Access;
   V : Volts := 2.5;
   B : Byte := 200;
   type Board is array (1 .. 3, 1 .. 2) of Boolean;
   pragma Pack (Board);
   type Bits is array (Positive range <>) of Boolean;
   pragma Pack (Bits);
   type Bits_Access is access all Bits;
   Moves : Board := ((True, False), (False, True), (True, True));
   Row : aliased Bits := (True, False, True, True);
   Row_Access : Bits_Access := Row'Access;
   Nothing : Text_Access := null;
   Grid : Matrix (1 .. 2, 1 .. 3) := ((1, 2, 3), (4, 5, 6));
   Result : Integer;
   type Pair is record
      A, B : Boolean;
   end record;
   pragma Pack (Pair);
   type Holder is record
      Flag : Boolean;
      Both : Pair;
      Rest : Pair;
   end record;
   pragma Pack (Holder);
   H : Holder := (Flag => True, Both => (True, False), Rest => (False, False));
   pragma Volatile (H);
   pragma Volatile (Moves);
   pragma Volatile (Row_Access);
   pragma Volatile (Nothing);
   pragma Volatile (Grid);
   pragma Volatile (Result);
   pragma Volatile (F);
   pragma Volatile (C);
   pragma Volatile (Fig);
   pragma Volatile (TA);
   pragma Volatile (V);
   pragma Volatile (B);
begin
   Show (Msg, D);
   Result := Corner (Grid);
end Encoded;
