procedure Records_Default is
   type Row is array (Positive range <>) of Integer;
   subtype Short is Natural range 0 .. 16;
   type Buffer (Len : Short) is record
      Count : Integer;
      Data : String (1 .. Len);
   end record;
   type Pair (A, B : Short) is record
      First : String (1 .. A);
      Second : String (1 .. B);
      Mark : Character;
   end record;
   type Window (Low, High : Short) is record
      Cells : Row (Low .. High);
   end record;
   type Kind is (Circle, Square);
   type Figure (K : Kind := Circle) is record
      Id : Integer;
      case K is
         when Circle => Radius : Integer;
         when Square => Side, Depth : Integer;
      end case;
   end record;
   type Shape (K : Kind; Len : Short) is record
      Id : Integer;
      case K is
         when Circle => Name : String (1 .. Len);
         when Square => Side : Integer;
      end case;
   end record;
   type Buffer_Access is access all Buffer;
   Before : Integer := 11;
   Big : aliased Row := (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
   After : Integer := 77;
   Buf : aliased Buffer (5) := (Len => 5, Count => 2, Data => "hello");
   Buf_Ref : Buffer_Access := Buf'Access;
   Nothing : Buffer_Access := null;
   Other : Buffer (5) := (Len => 5, Count => 2, Data => "hello");
   P : Pair (2, 3) := (A => 2, B => 3, First => "ab", Second => "cde", Mark => 'z');
   W : Window (3, 5) := (Low => 3, High => 5, Cells => (30, 40, 50));
   Fig : Figure := (K => Square, Id => 1, Side => 2, Depth => 3);
   Sh : Shape (Circle, 3) := (K => Circle, Len => 3, Id => 7, Name => "abc");
   Guard : Integer := 99;
   pragma Volatile (Before);
   pragma Volatile (Big);
   pragma Volatile (After);
   pragma Volatile (Other);
   pragma Volatile (P);
   pragma Volatile (W);
   pragma Volatile (Fig);
   pragma Volatile (Sh);
   pragma Volatile (Guard);
   pragma Volatile (Buf_Ref);
   pragma Volatile (Nothing);
   procedure Show (B : Buffer; N : Integer) is
      Local : Row (1 .. N) := (others => N);
      Total : Integer := B.Count;
      pragma Volatile (Local);
      pragma Volatile (Total);
   begin
      Total := Total + Local (1);
   end Show;
begin
   Show (Buf, 3);
   Before := Big (2) + After + P.B + W.Cells (4) + Fig.Id + Guard + Other.Count + Sh.Id
     + Buf_Ref.Count;
end Records_Default;
